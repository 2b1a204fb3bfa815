/*
 * Defines two process-wide atomic switches, both off at start, and their setters.
 */
#include "MasterSwitches.h"

std::atomic<int> authoringMode{0};
std::atomic<unsigned char> factoryEditMode{0};

void setAuthoringMode(int value)
{
    authoringMode.store(value);
}

void setFactoryEditMode(bool on)
{
    factoryEditMode.store(on ? 1 : 0);
}
