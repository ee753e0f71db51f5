// picture.h: compressed picture files (codec), the file helpers and the file-error report.
#pragma once

#include <cstdint>

// Puts every table and word of the picture subsystem back to its start value.
void reset_picture_state();
