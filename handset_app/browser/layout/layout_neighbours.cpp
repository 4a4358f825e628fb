#include "handset_app/browser/layout/layout_neighbours.h"

namespace {
LayoutNeighbours g_neighbours;
}

const LayoutNeighbours& layout_Neighbours() { return g_neighbours; }
void layout_InstallNeighbours(const LayoutNeighbours& neighbours) { g_neighbours = neighbours; }
