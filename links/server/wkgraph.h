// Spreadsheet graphs: the graphs a worksheet holds (its current graph and any
// number of named ones, each a set of data ranges with its type, titles, legends,
// scaling, fonts, colours and number formats) turned into charts. A graph's
// settings become chart attributes and each of its data ranges a data link of the
// chart to that range of the worksheet, so that the link manager fills the chart
// from the file and keeps it up to date.
//
// Graphs come from a worksheet file of either record family, or from the
// clipboard, where the spreadsheet program puts a graph under the registered
// format "CorvaTabuloGraph" beside its picture. The clipboard's block is a header
// part (its length, the graph's range, the worksheet's file name) and a record
// part (its length, then records framed as in a file).
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/mm.h"
#include "chart/model/chart.h"

struct IOFile;

inline constexpr char WKGRAPH_APPLICATION[] = "TabuloW";  // the links' application
inline constexpr char WKGRAPH_CURRENT[] = "current";      // how the unnamed graph is listed
inline constexpr int WKGRAPH_CLIP_FORMAT = 4;             // registered format "CorvaTabuloGraph"

// The graphs of a worksheet file, in file order: 0 with an array (allocated from
// the heap, null when there are none) of names allocated from the heap, the
// unnamed graph listed as "current"; 1, with nothing allocated, when the file is
// not a worksheet of a known version or cannot be read.
int WkGraphList(IOFile* file, MMHeapHandle heap, uint16_t* count, char*** names);
// Frees the names and the array; a zero count or a null array does nothing. 0.
int WkGraphFreeList(uint16_t count, char** names);
// The named graph ("current" or an empty name: the unnamed one) of the open
// worksheet into the chart, its ranges linked with the file name as topic: 0; 1
// when the file is no worksheet of a known version, the graph is not there or one
// of its texts is refused (what was set so far stays); -1 without memory for a link.
int WkGraphImport(ChartRecord* chart, IOFile* file, const char* fileName, const char* graphName);
// 1 when the clipboard holds a graph that can be pasted, else 0.
int WkGraphCanPaste(MMHeapHandle heap);
// The clipboard's graph into the chart: 0, or 1 when there is none or it cannot
// be read (as WkGraphImport otherwise).
int WkGraphPaste(MMHeapHandle heap, ChartRecord* chart);

// The same two on a clipboard block already in hand (withPicture: a metafile
// picture is on the clipboard beside it).
int WkGraphCanPasteBlock(const uint8_t* block, size_t size, int withPicture);
int WkGraphPasteBlock(ChartRecord* chart, const uint8_t* block, size_t size);

// The data-range slot code of a graph's range code, -1 for none: pie and XY say
// which kind of graph it is, colourFlag whether its colour flag is set.
int WkGraphRangeSlot(int rangeCode, int pie, int xy, int colourFlag);

// Hands the entries to the chart code and to the page's Edit Paste (start-up;
// File Import Graph's Named Graphs are joined to WkGraphList by the join step).
void WkGraphJoin();
