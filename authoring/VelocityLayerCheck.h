#pragma once
// Checks the velocity layers of an instrument or kit piece after a conversion:
// stacks shared by every bundle, no overlapping or missing velocities, samples
// at every velocity and as many round robins in every stack. Appends warning
// lines only.
class SimpleString;
class SoundGroup;

void checkVelocityLayers(const SoundGroup* group, SimpleString& messages);
