#pragma once
// The rack's Flanger and EZ-Phaser as the dual filter kernel of the DSP
// library holds them: makers for its narrow unit interfaces.
class EmbeddedFlanger;
class EmbeddedFilterUnit;

// Gives the kernel these units (called by registerRackUnits).
void registerEmbeddedRackUnits();

EmbeddedFlanger* makeKernelFlanger();
EmbeddedFilterUnit* makeKernelPhaser();
