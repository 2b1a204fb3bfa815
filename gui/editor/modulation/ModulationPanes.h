#pragma once
// The part editor's modulation panes as the product builds them: each layer's matrix
// of all routings, registered as the maker of its pane kind (the routing pane comes
// with its host among the layer's side panes).

// Registers the maker of PartPaneKind::ModMatrix.
void installModulationPanes();
