// intro.h: the introduction sequence, the text crawl and the instructions page.
#pragma once

// False while the introduction is a stand-in that only says "not built yet": the run modes that end with
// it then end the process with exit code 99 instead of pretending it ran.
constexpr bool kIntroductionBuilt = false;

// The animated introduction, then the text crawl; always ends in 80-column text mode.
void introduction();
// The instructions page alone, until a key is pressed; leaves graphics mode showing it.
void instructions();

// Puts every table and word of the introduction back to its start value.
void reset_intro_state();
