// Drawing the data table: its box, the rules between columns and rows, the key
// samples and the label series the table's layout filled, put in their places.
#pragma once

#include "chart/draw/chemit.h"

struct ChTableLayout;

// Draws the table and frees its layout (root->table is cleared).
int ChPlotTable(ChLayoutRoot* root, ChTableLayout* table);
int ChTableRules(ChTableLayout* table);
int ChTableTexts(ChTableLayout* table);
int ChTableKeys(ChTableLayout* table);
