#pragma once
// The height in pixels of the main display, which limits how far an editor
// may be magnified. It comes from a provider: the X display when one answers,
// else a common 1080 lines; tests set their own.

namespace kit {

using DisplayHeightProvider = int (*)();

int mainDisplayHeight();
// Null puts the default provider back.
void setMainDisplayHeightProvider(DisplayHeightProvider provider);

} // namespace kit
