// compose.cpp: (being written).
#include "pictures.h"
namespace vorth::art {
void write_composed_previews(const PictureSet&, const std::string&) {}
}  // namespace vorth::art
