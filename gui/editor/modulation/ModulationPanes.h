#pragma once
// The part editor's modulation panes as the product builds them: each layer's "Mod
// Matrix" page and its routing pane, registered as the makers of their pane kinds.

// Registers the makers of PartPaneKind::ModMatrix and PartPaneKind::ModRoutingHost.
void installModulationPanes();
