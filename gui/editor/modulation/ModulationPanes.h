#pragma once
// The part editor's modulation panes as the product builds them: each layer's large
// modulation page (one routing with its source's settings, shown by the part editor
// in place of the patch browser), registered as the maker of its pane kind. The
// routing pane comes with its host among the layer's side panes; the layer's "Mod
// Matrix" page of all routings is built by the layer's edit pane.

// Registers the maker of PartPaneKind::ModMatrix.
void installModulationPanes();
