// The graph gallery: its script table, the script interpreter and the dialog
// of the Graph Gallery and of Graph New.
#include "chart/model/chgallery.h"

#include <initializer_list>
#include <utility>

#include "app/mm.h"
#include "app/tavapp.h"
#include "app/tavdlg.h"
#include "app/tavicon.h"
#include "chart/model/chattr.h"
#include "chart/model/chobj.h"
#include "chart/model/chundo.h"

namespace {

// The scripts. Part k (after the k-th 0xFF) belongs to type button k + 3; in a
// part the common script comes first and the six style scripts follow, each
// after a 0xFE. A command is an opcode and its arguments: 0 t sets type t; 31
// k s i v sets flag (k, s, i) to v; every other opcode takes a selector and a
// signed value. Selector 100 means series 1-26, 101 series 1-4, 102 axes 1-3.
constexpr uint8_t kScripts[] = {
0xFF,  // 4 Bar
    0, 1,  // common: T1
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 13, 0, 0, 6, 102, 0, 4, 0, 0,  // 1: 9=1 10=1 8=1 13=0 6[1-3]=0 4=0
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 13, 0, 0, 6, 1, 0, 6, 2, 1, 6, 3, 1, 4, 0, 0,  // 2: 9=1 10=1 8=1 13=0 6[1]=0 6[2]=1 6[3]=1 4=0
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 3, 13, 0, 0, 6, 102, 0, 4, 0, 1,  // 3: 9=1 10=1 8=3 13=0 6[1-3]=0 4=1
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 3, 13, 0, 0, 6, 1, 0, 6, 2, 1, 6, 3, 1, 4, 0, 1,  // 4: 9=1 10=1 8=3 13=0 6[1]=0 6[2]=1 6[3]=1 4=1
    0xFE, 10, 0, 0, 13, 0, 1, 6, 102, 0, 4, 0, 0,  // 5: 10=0 13=1 6[1-3]=0 4=0
    0xFE, 10, 0, 0, 13, 0, 1, 6, 1, 0, 6, 2, 1, 6, 3, 1, 4, 0, 0,  // 6: 10=0 13=1 6[1]=0 6[2]=1 6[3]=1 4=0
0xFF,  // 5 Horizontal Bar
    0, 2,  // common: T2
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 6, 102, 0, 4, 0, 0,  // 1: 9=1 10=1 8=1 6[1-3]=0 4=0
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 3, 6, 102, 0, 4, 0, 0,  // 2: 9=1 10=1 8=3 6[1-3]=0 4=0
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 6, 102, 0, 4, 0, 1,  // 3: 9=1 10=1 8=1 6[1-3]=0 4=1
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 3, 6, 102, 0, 4, 0, 1,  // 4: 9=1 10=1 8=3 6[1-3]=0 4=1
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 6, 1, 0, 6, 2, 1, 6, 3, 1, 4, 0, 0,  // 5: 9=1 10=1 8=1 6[1]=0 6[2]=1 6[3]=1 4=0
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 3, 6, 1, 0, 6, 2, 1, 6, 3, 1, 4, 0, 0,  // 6: 9=1 10=1 8=3 6[1]=0 6[2]=1 6[3]=1 4=0
0xFF,  // 6 Stacked Bar
    0, 3,  // common: T3
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 13, 0, 0, 6, 102, 0, 4, 0, 0,  // 1: 9=1 10=1 8=1 13=0 6[1-3]=0 4=0
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 13, 0, 0, 6, 1, 0, 6, 2, 1, 6, 3, 1, 4, 0, 0,  // 2: 9=1 10=1 8=1 13=0 6[1]=0 6[2]=1 6[3]=1 4=0
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 3, 13, 0, 0, 6, 102, 0, 4, 0, 1,  // 3: 9=1 10=1 8=3 13=0 6[1-3]=0 4=1
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 3, 13, 0, 0, 6, 1, 0, 6, 2, 1, 6, 3, 1, 4, 0, 1,  // 4: 9=1 10=1 8=3 13=0 6[1]=0 6[2]=1 6[3]=1 4=1
    0xFE, 10, 0, 0, 13, 0, 1, 6, 102, 0, 4, 0, 0,  // 5: 10=0 13=1 6[1-3]=0 4=0
    0xFE, 10, 0, 0, 13, 0, 1, 6, 1, 0, 6, 2, 1, 6, 3, 1, 4, 0, 0,  // 6: 10=0 13=1 6[1]=0 6[2]=1 6[3]=1 4=0
0xFF,  // 7 Horizontal Stacked Bar
    0, 4,  // common: T4
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 6, 102, 0, 4, 0, 0,  // 1: 9=1 10=1 8=1 6[1-3]=0 4=0
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 3, 6, 102, 0, 4, 0, 0,  // 2: 9=1 10=1 8=3 6[1-3]=0 4=0
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 6, 102, 0, 4, 0, 1,  // 3: 9=1 10=1 8=1 6[1-3]=0 4=1
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 3, 6, 102, 0, 4, 0, 1,  // 4: 9=1 10=1 8=3 6[1-3]=0 4=1
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 6, 1, 0, 6, 2, 1, 6, 3, 1, 4, 0, 0,  // 5: 9=1 10=1 8=1 6[1]=0 6[2]=1 6[3]=1 4=0
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 3, 6, 1, 0, 6, 2, 1, 6, 3, 1, 4, 0, 0,  // 6: 9=1 10=1 8=3 6[1]=0 6[2]=1 6[3]=1 4=0
0xFF,  // 8 Line
    0, 5,  // common: T5
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 13, 0, 0, 5, 2, 1, 5, 3, 1, 6, 102, 0, 4, 0, 0, 2, 100, 99, 3, 100, 0,  // 1: 9=1 10=1 8=1 13=0 5[2]=1 5[3]=1 6[1-3]=0 4=0 2[all]=99 3[all]=0
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 13, 0, 0, 5, 2, 1, 5, 3, 1, 6, 102, 0, 4, 0, 0, 2, 100, 99, 3, 100, 99,  // 2: 9=1 10=1 8=1 13=0 5[2]=1 5[3]=1 6[1-3]=0 4=0 2[all]=99 3[all]=99
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 3, 13, 0, 0, 5, 2, 1, 5, 3, 1, 6, 102, 0, 4, 0, 1, 2, 100, 99, 3, 100, 0,  // 3: 9=1 10=1 8=3 13=0 5[2]=1 5[3]=1 6[1-3]=0 4=1 2[all]=99 3[all]=0
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 3, 13, 0, 0, 5, 2, 1, 5, 3, 1, 6, 1, 0, 6, 2, 1, 6, 3, 1, 4, 0, 0, 2, 100, 99, 3, 100, 99,  // 4: 9=1 10=1 8=3 13=0 5[2]=1 5[3]=1 6[1]=0 6[2]=1 6[3]=1 4=0 2[all]=99 3[all]=99
    0xFE, 10, 0, 0, 13, 0, 1, 5, 2, 1, 5, 3, 1, 6, 102, 0, 4, 0, 0, 2, 100, 99, 3, 100, 0,  // 5: 10=0 13=1 5[2]=1 5[3]=1 6[1-3]=0 4=0 2[all]=99 3[all]=0
    0xFE, 10, 0, 0, 13, 0, 1, 5, 2, 1, 5, 3, 1, 6, 1, 0, 6, 2, 1, 6, 3, 1, 4, 0, 0, 2, 100, 99, 3, 100, 99,  // 6: 10=0 13=1 5[2]=1 5[3]=1 6[1]=0 6[2]=1 6[3]=1 4=0 2[all]=99 3[all]=99
0xFF,  // 9 Single Pie
    0, 13,  // common: T13
    0xFE, 10, 0, 0, 12, 1, 0, 11, 1, 1,  // 1: 10=0 12[1]=0 11[1]=1
    0xFE, 10, 0, 1, 8, 0, 3, 12, 1, 0, 11, 1, 1,  // 2: 10=1 8=3 12[1]=0 11[1]=1
    0xFE, 10, 0, 0, 12, 1, 1, 11, 1, 1,  // 3: 10=0 12[1]=1 11[1]=1
    0xFE, 10, 0, 0, 12, 1, 2, 11, 1, 1,  // 4: 10=0 12[1]=2 11[1]=1
    0xFE, 10, 0, 0, 10, 0, 0, 12, 1, 1, 11, 1, 2,  // 5: 10=0 10=0 12[1]=1 11[1]=2
    0xFE, 10, 0, 0, 12, 1, 2, 11, 1, 2,  // 6: 10=0 12[1]=2 11[1]=2
0xFF,  // 10 Multiple Pies
    0, 6,  // common: T6
    0xFE, 10, 0, 1, 8, 0, 3, 12, 101, 0, 11, 101, 1,  // 1: 10=1 8=3 12[1-4]=0 11[1-4]=1
    0xFE, 10, 0, 0, 12, 101, 0, 11, 101, 1,  // 2: 10=0 12[1-4]=0 11[1-4]=1
    0xFE, 10, 0, 1, 8, 0, 3, 12, 101, 1, 11, 101, 1,  // 3: 10=1 8=3 12[1-4]=1 11[1-4]=1
    0xFE, 10, 0, 1, 8, 0, 3, 12, 101, 2, 11, 101, 1,  // 4: 10=1 8=3 12[1-4]=2 11[1-4]=1
    0xFE, 10, 0, 1, 8, 0, 3, 12, 101, 1, 11, 101, 2,  // 5: 10=1 8=3 12[1-4]=1 11[1-4]=2
    0xFE, 10, 0, 1, 8, 0, 3, 12, 101, 2, 11, 101, 2,  // 6: 10=1 8=3 12[1-4]=2 11[1-4]=2
0xFF,  // 11 XY (Scatter)
    0, 7,  // common: T7
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 5, 2, 1, 5, 3, 1, 6, 102, 0, 30, 100, 4, 2, 100, 8, 3, 100, 99,  // 1: 9=1 10=1 8=1 5[2]=1 5[3]=1 6[1-3]=0 30[all]=4 2[all]=8 3[all]=99
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 5, 2, 1, 5, 3, 1, 6, 102, 0, 30, 100, 4, 2, 100, 99, 3, 100, 99,  // 2: 9=1 10=1 8=1 5[2]=1 5[3]=1 6[1-3]=0 30[all]=4 2[all]=99 3[all]=99
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 5, 2, 1, 5, 3, 1, 6, 102, 1, 30, 100, 4, 2, 100, 8, 3, 100, 99,  // 3: 9=1 10=1 8=1 5[2]=1 5[3]=1 6[1-3]=1 30[all]=4 2[all]=8 3[all]=99
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 5, 2, 2, 5, 3, 2, 6, 1, 0, 6, 2, 1, 6, 3, 1, 30, 100, 4, 2, 100, 99, 3, 100, 99,  // 4: 9=1 10=1 8=1 5[2]=2 5[3]=2 6[1]=0 6[2]=1 6[3]=1 30[all]=4 2[all]=99 3[all]=99
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 3, 5, 2, 1, 5, 3, 1, 6, 1, 0, 6, 2, 1, 6, 3, 1, 30, 100, 0, 2, 100, 99, 3, 100, 99,  // 5: 9=1 10=1 8=3 5[2]=1 5[3]=1 6[1]=0 6[2]=1 6[3]=1 30[all]=0 2[all]=99 3[all]=99
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 3, 5, 2, 1, 5, 3, 1, 6, 1, 0, 6, 2, 1, 6, 3, 1, 30, 100, 2, 2, 100, 99, 3, 100, 99,  // 6: 9=1 10=1 8=3 5[2]=1 5[3]=1 6[1]=0 6[2]=1 6[3]=1 30[all]=2 2[all]=99 3[all]=99
0xFF,  // 12 High-Low-Close-Open
    0, 8,  // common: T8
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 29, 100, 0, 29, 1, 1, 29, 2, 1, 29, 3, 1, 29, 4, 1, 6, 102, 0,  // 1: 9=1 10=1 8=1 29[all]=0 29[1]=1 29[2]=1 29[3]=1 29[4]=1 6[1-3]=0
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 29, 100, 0, 29, 1, 1, 29, 2, 1, 29, 3, 1, 29, 4, 1, 6, 1, 0, 6, 2, 1, 6, 3, 1,  // 2: 9=1 10=1 8=1 29[all]=0 29[1]=1 29[2]=1 29[3]=1 29[4]=1 6[1]=0 6[2]=1 6[3]=1
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 29, 100, 0, 29, 1, 1, 29, 2, 1, 29, 3, 1, 29, 4, 1, 29, 5, 1, 6, 102, 0,  // 3: 9=1 10=1 8=1 29[all]=0 29[1]=1 29[2]=1 29[3]=1 29[4]=1 29[5]=1 6[1-3]=0
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 29, 100, 0, 29, 1, 1, 29, 2, 1, 29, 3, 1, 29, 4, 1, 29, 5, 1, 6, 1, 0, 6, 2, 1, 6, 3, 1,  // 4: 9=1 10=1 8=1 29[all]=0 29[1]=1 29[2]=1 29[3]=1 29[4]=1 29[5]=1 6[1]=0 6[2]=1 6[3]=1
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 29, 100, 1, 6, 102, 0,  // 5: 9=1 10=1 8=1 29[all]=1 6[1-3]=0
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 29, 100, 1, 6, 1, 0, 6, 2, 1, 6, 3, 1,  // 6: 9=1 10=1 8=1 29[all]=1 6[1]=0 6[2]=1 6[3]=1
0xFF,  // 13 Area
    0, 9,  // common: T9
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 13, 0, 0, 6, 102, 0,  // 1: 9=1 10=1 8=1 13=0 6[1-3]=0
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 13, 0, 0, 6, 1, 0, 6, 2, 1, 6, 3, 1,  // 2: 9=1 10=1 8=1 13=0 6[1]=0 6[2]=1 6[3]=1
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 3, 13, 0, 0, 6, 102, 0,  // 3: 9=1 10=1 8=3 13=0 6[1-3]=0
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 3, 13, 0, 0, 6, 1, 0, 6, 2, 1, 6, 3, 1,  // 4: 9=1 10=1 8=3 13=0 6[1]=0 6[2]=1 6[3]=1
    0xFE, 10, 0, 0, 13, 0, 1, 6, 102, 0,  // 5: 10=0 13=1 6[1-3]=0
    0xFE, 10, 0, 0, 13, 0, 1, 6, 1, 0, 6, 2, 1, 6, 3, 1,  // 6: 10=0 13=1 6[1]=0 6[2]=1 6[3]=1
0xFF,  // 14 Bar-Line
    0, 10,  // common: T10
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 6, 102, 0, 13, 0, 0, 20, 0, 0,  // 1: 9=1 10=1 8=1 6[1-3]=0 13=0 20=0
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 6, 1, 0, 6, 2, 1, 6, 3, 1, 13, 0, 0, 20, 0, 0,  // 2: 9=1 10=1 8=1 6[1]=0 6[2]=1 6[3]=1 13=0 20=0
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 3, 6, 102, 0, 13, 0, 0, 20, 0, 0,  // 3: 9=1 10=1 8=3 6[1-3]=0 13=0 20=0
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 3, 6, 1, 0, 6, 2, 1, 6, 3, 1, 13, 0, 0, 20, 0, 0,  // 4: 9=1 10=1 8=3 6[1]=0 6[2]=1 6[3]=1 13=0 20=0
    0xFE, 9, 0, 1, 10, 0, 1, 8, 0, 1, 6, 102, 0, 13, 0, 0, 20, 0, 1, 21, 0, 211,  // 5: 9=1 10=1 8=1 6[1-3]=0 13=0 20=1 21=-45
    0xFE, 10, 0, 0, 13, 0, 1, 6, 1, 0, 6, 2, 1, 6, 3, 1, 20, 0, 0,  // 6: 10=0 13=1 6[1]=0 6[2]=1 6[3]=1 20=0
0xFF,  // 15 Table
    0, 11,  // common: T11
    0xFE, 23, 7, 0, 24, 7, 0, 25, 7, 0, 26, 7, 0, 27, 1, 0, 28, 1, 0,  // 1: 23=7,0 24=7,0 25=7 26=7 27=1 28=1
    0xFE, 23, 7, 0, 24, 7, 1, 25, 7, 0, 26, 8, 0, 27, 1, 0, 28, 1, 0,  // 2: 23=7,0 24=7,1 25=7 26=8 27=1 28=1
    0xFE, 23, 7, 0, 24, 7, 0, 25, 7, 0, 26, 8, 0, 27, 1, 0, 28, 1, 0,  // 3: 23=7,0 24=7,0 25=7 26=8 27=1 28=1
    0xFE, 23, 7, 0, 24, 8, 0, 25, 7, 0, 26, 7, 0, 27, 1, 0, 28, 1, 0,  // 4: 23=7,0 24=8,0 25=7 26=7 27=1 28=1
    0xFE, 23, 7, 0, 24, 8, 0, 25, 7, 0, 26, 8, 0, 27, 1, 0, 28, 1, 0,  // 5: 23=7,0 24=8,0 25=7 26=8 27=1 28=1
    0xFE, 23, 7, 1, 24, 7, 1, 25, 7, 0, 26, 7, 0, 27, 0, 0, 28, 0, 0,  // 6: 23=7,1 24=7,1 25=7 26=7 27=0 28=0
0xFF,  // 16 3D Bar
    0xFE, 0, 1, 9, 0, 1, 10, 0, 1, 8, 0, 1, 13, 0, 0, 4, 0, 0, 6, 102, 0, 20, 0, 1, 21, 0, 45,  // 1: T1 9=1 10=1 8=1 13=0 4=0 6[1-3]=0 20=1 21=45
    0xFE, 0, 1, 9, 0, 1, 10, 0, 1, 8, 0, 1, 13, 0, 0, 4, 0, 0, 6, 1, 0, 6, 2, 1, 6, 3, 1, 20, 0, 1, 21, 0, 211,  // 2: T1 9=1 10=1 8=1 13=0 4=0 6[1]=0 6[2]=1 6[3]=1 20=1 21=-45
    0xFE, 0, 1, 9, 0, 1, 10, 0, 1, 8, 0, 3, 13, 0, 0, 4, 0, 1, 6, 102, 0, 20, 0, 1, 21, 0, 45,  // 3: T1 9=1 10=1 8=3 13=0 4=1 6[1-3]=0 20=1 21=45
    0xFE, 0, 1, 10, 0, 0, 13, 0, 1, 4, 0, 0, 6, 1, 0, 6, 2, 1, 6, 3, 1, 20, 0, 1, 21, 0, 211,  // 4: T1 10=0 13=1 4=0 6[1]=0 6[2]=1 6[3]=1 20=1 21=-45
    0xFE, 0, 2, 9, 0, 1, 10, 0, 1, 8, 0, 1, 13, 0, 0, 4, 0, 0, 6, 102, 0, 20, 0, 1, 21, 0, 45,  // 5: T2 9=1 10=1 8=1 13=0 4=0 6[1-3]=0 20=1 21=45
    0xFE, 0, 2, 9, 0, 1, 10, 0, 1, 8, 0, 3, 13, 0, 0, 4, 0, 1, 6, 102, 0, 20, 0, 1, 21, 0, 45,  // 6: T2 9=1 10=1 8=3 13=0 4=1 6[1-3]=0 20=1 21=45
0xFF,  // 17 3D Stacked Bar
    0xFE, 0, 3, 9, 0, 1, 10, 0, 1, 8, 0, 1, 13, 0, 0, 4, 0, 0, 6, 102, 0, 20, 0, 1, 21, 0, 45,  // 1: T3 9=1 10=1 8=1 13=0 4=0 6[1-3]=0 20=1 21=45
    0xFE, 0, 3, 9, 0, 1, 10, 0, 1, 8, 0, 1, 13, 0, 0, 4, 0, 0, 6, 1, 0, 6, 2, 1, 6, 3, 1, 20, 0, 1, 21, 0, 211,  // 2: T3 9=1 10=1 8=1 13=0 4=0 6[1]=0 6[2]=1 6[3]=1 20=1 21=-45
    0xFE, 0, 3, 9, 0, 1, 10, 0, 1, 8, 0, 3, 13, 0, 0, 4, 0, 1, 6, 102, 0, 20, 0, 1, 21, 0, 45,  // 3: T3 9=1 10=1 8=3 13=0 4=1 6[1-3]=0 20=1 21=45
    0xFE, 0, 3, 10, 0, 0, 13, 0, 1, 4, 0, 0, 6, 1, 0, 6, 2, 1, 6, 3, 1, 20, 0, 1, 21, 0, 211,  // 4: T3 10=0 13=1 4=0 6[1]=0 6[2]=1 6[3]=1 20=1 21=-45
    0xFE, 0, 4, 9, 0, 1, 10, 0, 1, 8, 0, 1, 13, 0, 0, 4, 0, 0, 6, 102, 0, 20, 0, 1, 21, 0, 45,  // 5: T4 9=1 10=1 8=1 13=0 4=0 6[1-3]=0 20=1 21=45
    0xFE, 0, 4, 9, 0, 1, 10, 0, 1, 8, 0, 3, 13, 0, 0, 4, 0, 1, 6, 102, 0, 20, 0, 1, 21, 0, 45,  // 6: T4 9=1 10=1 8=3 13=0 4=1 6[1-3]=0 20=1 21=45
0xFF,  // 18 3D Bar (XYZ)
    0, 12,  // common: T12
    0xFE, 14, 0, 0, 10, 0, 1, 8, 0, 1, 31, 6, 4, 0, 0, 31, 6, 2, 0, 1, 31, 5, 2, 0, 1, 31, 8, 1, 2, 0, 31, 8, 1, 3, 0, 31, 8, 1, 0, 1, 31, 8, 1, 1, 1, 31, 8, 2, 2, 1, 31, 8, 2, 3, 0, 31, 8, 2, 0, 1, 31, 8, 2, 1, 1, 31, 8, 4, 2, 0, 31, 8, 4, 3, 0, 31, 8, 4, 0, 1, 31, 8, 4, 1, 1, 16, 0, 1, 17, 0, 1,  // 1: 14=0 10=1 8=1 F(6,4,0)=0 F(6,2,0)=1 F(5,2,0)=1 F(8,1,2)=0 F(8,1,3)=0 F(8,1,0)=1 F(8,1,1)=1 F(8,2,2)=1 F(8,2,3)=0 F(8,2,0)=1 F(8,2,1)=1 F(8,4,2)=0 F(8,4,3)=0 F(8,4,0)=1 F(8,4,1)=1 16=1 17=1
    0xFE, 14, 0, 1, 10, 0, 1, 8, 0, 3, 31, 6, 4, 0, 0, 31, 6, 2, 0, 1, 31, 5, 2, 0, 1, 31, 8, 1, 2, 0, 31, 8, 1, 3, 0, 31, 8, 1, 0, 1, 31, 8, 1, 1, 1, 31, 8, 2, 2, 1, 31, 8, 2, 3, 0, 31, 8, 2, 0, 1, 31, 8, 2, 1, 1, 31, 8, 4, 2, 0, 31, 8, 4, 3, 0, 31, 8, 4, 0, 1, 31, 8, 4, 1, 1, 16, 0, 1, 17, 0, 1,  // 2: 14=1 10=1 8=3 F(6,4,0)=0 F(6,2,0)=1 F(5,2,0)=1 F(8,1,2)=0 F(8,1,3)=0 F(8,1,0)=1 F(8,1,1)=1 F(8,2,2)=1 F(8,2,3)=0 F(8,2,0)=1 F(8,2,1)=1 F(8,4,2)=0 F(8,4,3)=0 F(8,4,0)=1 F(8,4,1)=1 16=1 17=1
    0xFE, 14, 0, 0, 10, 0, 0, 31, 6, 4, 0, 1, 31, 6, 2, 0, 1, 31, 5, 2, 0, 1, 31, 8, 1, 2, 0, 31, 8, 1, 3, 0, 31, 8, 1, 0, 1, 31, 8, 1, 1, 1, 31, 8, 2, 2, 1, 31, 8, 2, 3, 0, 31, 8, 2, 0, 1, 31, 8, 2, 1, 1, 31, 8, 4, 2, 0, 31, 8, 4, 3, 0, 31, 8, 4, 0, 1, 31, 8, 4, 1, 1, 16, 0, 1, 17, 0, 1,  // 3: 14=0 10=0 F(6,4,0)=1 F(6,2,0)=1 F(5,2,0)=1 F(8,1,2)=0 F(8,1,3)=0 F(8,1,0)=1 F(8,1,1)=1 F(8,2,2)=1 F(8,2,3)=0 F(8,2,0)=1 F(8,2,1)=1 F(8,4,2)=0 F(8,4,3)=0 F(8,4,0)=1 F(8,4,1)=1 16=1 17=1
    0xFE, 14, 0, 1, 10, 0, 0, 31, 6, 4, 0, 1, 31, 6, 2, 0, 1, 31, 5, 2, 0, 1, 31, 8, 1, 2, 0, 31, 8, 1, 3, 0, 31, 8, 1, 0, 1, 31, 8, 1, 1, 1, 31, 8, 2, 2, 1, 31, 8, 2, 3, 0, 31, 8, 2, 0, 1, 31, 8, 2, 1, 1, 31, 8, 4, 2, 0, 31, 8, 4, 3, 0, 31, 8, 4, 0, 1, 31, 8, 4, 1, 1, 16, 0, 1, 17, 0, 1,  // 4: 14=1 10=0 F(6,4,0)=1 F(6,2,0)=1 F(5,2,0)=1 F(8,1,2)=0 F(8,1,3)=0 F(8,1,0)=1 F(8,1,1)=1 F(8,2,2)=1 F(8,2,3)=0 F(8,2,0)=1 F(8,2,1)=1 F(8,4,2)=0 F(8,4,3)=0 F(8,4,0)=1 F(8,4,1)=1 16=1 17=1
    0xFE, 14, 0, 0, 10, 0, 0, 31, 6, 4, 0, 1, 31, 6, 2, 0, 0, 31, 5, 2, 0, 0, 31, 8, 1, 2, 0, 31, 8, 1, 3, 0, 31, 8, 1, 0, 1, 31, 8, 1, 1, 1, 31, 8, 2, 2, 0, 31, 8, 2, 3, 0, 31, 8, 2, 0, 0, 31, 8, 2, 1, 0, 31, 8, 4, 2, 0, 31, 8, 4, 3, 0, 31, 8, 4, 0, 1, 31, 8, 4, 1, 1, 16, 0, 0, 17, 0, 0,  // 5: 14=0 10=0 F(6,4,0)=1 F(6,2,0)=0 F(5,2,0)=0 F(8,1,2)=0 F(8,1,3)=0 F(8,1,0)=1 F(8,1,1)=1 F(8,2,2)=0 F(8,2,3)=0 F(8,2,0)=0 F(8,2,1)=0 F(8,4,2)=0 F(8,4,3)=0 F(8,4,0)=1 F(8,4,1)=1 16=0 17=0
    0xFE, 14, 0, 1, 10, 0, 0, 31, 6, 4, 0, 1, 31, 6, 2, 0, 0, 31, 5, 2, 0, 0, 31, 8, 1, 2, 0, 31, 8, 1, 3, 0, 31, 8, 1, 0, 1, 31, 8, 1, 1, 1, 31, 8, 2, 2, 0, 31, 8, 2, 3, 0, 31, 8, 2, 0, 0, 31, 8, 2, 1, 0, 31, 8, 4, 2, 0, 31, 8, 4, 3, 0, 31, 8, 4, 0, 1, 31, 8, 4, 1, 1, 16, 0, 0, 17, 0, 0,  // 6: 14=1 10=0 F(6,4,0)=1 F(6,2,0)=0 F(5,2,0)=0 F(8,1,2)=0 F(8,1,3)=0 F(8,1,0)=1 F(8,1,1)=1 F(8,2,2)=0 F(8,2,3)=0 F(8,2,0)=0 F(8,2,1)=0 F(8,4,2)=0 F(8,4,3)=0 F(8,4,0)=1 F(8,4,1)=1 16=0 17=0
0xFF,  // 19 3D Pie
    0, 6,  // common: T6
    0xFE, 20, 0, 1, 10, 0, 0, 12, 101, 0,  // 1: 20=1 10=0 12[1-4]=0
    0xFE, 20, 0, 1, 10, 0, 1, 8, 0, 3, 12, 101, 0,  // 2: 20=1 10=1 8=3 12[1-4]=0
    0xFE, 20, 0, 1, 10, 0, 0, 12, 101, 1,  // 3: 20=1 10=0 12[1-4]=1
    0xFE, 20, 0, 1, 10, 0, 1, 8, 0, 3, 12, 101, 1,  // 4: 20=1 10=1 8=3 12[1-4]=1
    0xFE, 20, 0, 1, 10, 0, 0, 12, 101, 2,  // 5: 20=1 10=0 12[1-4]=2
    0xFE, 20, 0, 1, 10, 0, 1, 8, 0, 3, 12, 101, 2,  // 6: 20=1 10=1 8=3 12[1-4]=2
0xFF};

// Both separators lie at 0x80 or above while opcodes lie below it, so one comparison tells where a
// script stops. Argument bytes can also be that high, for example 211 for -45, so a walker has to
// move by whole commands and test the byte at an opcode position.
constexpr uint8_t kPartEnd = 0xFF, kScriptEnd = 0xFE;

// Chart type to the type button that stands for it (type 0: "Use default graph").
constexpr int kTypeButtons[CH_TYPE_COUNT + 1] = {CH_GAL_DEFAULT, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 18, 9};

// The opcodes that run once per index of their selector.
bool Indexed(int opcode) {
  // Opcodes not listed here run once with index 0, whatever their selector byte says. An opcode
  // added to ChGalleryStyleOp that uses its index must be listed here too, or it will be called
  // with index 0.
  switch (opcode) {
    case 1: case 2: case 3: case 5: case 6: case 7: case 11: case 12: case 19: case 22: case 29: case 30:
      return true;
    default: return false;
  }
}

// The lengths include the opcode itself: 0 t is 2 bytes, 31 k s i v is 5, and the rest are 3.
// Separators must be ruled out before the call, since 0xFE or 0xFF would also be given a length of
// 3.
int CommandLength(uint8_t opcode) { return opcode == 0 ? 2 : opcode == 31 ? 5 : 3; }

// The script after the start of a part: the common script (which = 0) or style
// script `which` (1-6); null when the part has none.
const uint8_t* FindScript(const uint8_t* part, const uint8_t* end, int which) {
  // For the Bar part, which = 0 returns the part start at once, and which = 1 steps over the two
  // bytes 0, 1 and the 0xFE, so it returns the address of the first 9, 0, 1 command.
  const uint8_t* p = part;
  for (int n = 0; n < which; ++n) {
    // Step over the commands of the script before, then its end byte.
    while (p < end && *p < 0x80) p += CommandLength(*p);
    // Meeting 0xFF here means that the part ended before the wanted script; without this test the
    // walk would run on into the scripts of the next type button.
    if (p >= end || *p != kScriptEnd) return nullptr;
    ++p;
  }
  // The result may point directly at a separator when the script is empty, as the common script of
  // buttons 16 and 17 is. RunScript then does nothing.
  return p;
}

// The part of a type button (the bytes after its 0xFF), null when there is none.
const uint8_t* FindPart(int typeButton, const uint8_t* begin, const uint8_t* end) {
  // Button 4 gives k = 1, the bytes after the first 0xFF; button 19 gives k = 16, the last part.
  // Buttons below 4 have no part.
  const int k = typeButton - 3;
  if (k < 1) return nullptr;
  const uint8_t* p = begin;
  for (int n = 0; n < k; ++n) {
    // Walk whole commands so that no argument byte is taken for a separator.
    while (p < end && *p != kPartEnd) p += *p < 0x80 ? CommandLength(*p) : 1;
    // The table ran out before the k-th separator was found, so the button number is too high.
    if (p >= end) return nullptr;
    ++p;
  }
  // The table closes with a 0xFF that starts no part. Button 20 would give k = 17 and stop just
  // behind that byte, at the end, which has to count as no part.
  return p < end ? p : nullptr;
}

// Runs commands until ChGalleryCommand returns 0, which happens at either separator and at a
// command cut short by the end of the table. The script therefore needs no length of its own. A
// null script is accepted, so the result of FindScript can be passed in directly.
void RunScript(ChartRecord* chart, const uint8_t* p, const uint8_t* end, ChGalleryData* data) {
  while (p && p < end) {
    const int n = ChGalleryCommand(chart, p, static_cast<size_t>(end - p), data);
    if (n == 0) break;
    p += n;
  }
}

// Sets several items of one class and subclass, in the order of the list.
void SetFlags(ChartRecord* chart, int cls, int subclass, std::initializer_list<std::pair<int, int>> items) {
  for (const auto& [item, value] : items) ChSetFlag(chart, cls, subclass, item, value);
}

}  // namespace

// A type outside the table gives 0, meaning no button. Buttons 16, 17 and 19 are not in the table
// because their scripts set types 1-4 and 6, so a chart made with them reopens under the button of
// the flat type: a 3D bar of type 1 comes back as button 4.
int ChGalleryTypeButton(int type) { return type >= 0 && type <= CH_TYPE_COUNT ? kTypeButtons[type] : 0; }

// Each type button owns six consecutive bitmap numbers, one per style. Button 4 has 487 + 24 = 511
// for its first style up to 516 for its sixth, and button 5 starts at 517.
int ChGalleryStyleBitmap(int typeButton, int styleButton) {
  return 487 + 6 * typeButton + (styleButton - CH_GAL_FIRST_STYLE);
}

// The returned pointer refers to the constant table itself, so the caller must not free it. The
// size is optional and counts the closing 0xFF.
const uint8_t* ChGalleryScripts(size_t* size) {
  if (size) *size = sizeof kScripts;
  return kScripts;
}

// Carries out one opcode for one index; ChGalleryCommand has already made the value signed and
// split group selectors into single indexes. Opcode 10 depends on the chart's current type, so the
// type command has to run before it. For a pie it stores the inverted value, in option 5 for a
// single pie and option 4 otherwise: value 0 stores 1.
void ChGalleryStyleOp(ChartRecord* chart, int opcode, int value, int index) {
  const int i = index;
  switch (opcode) {
    case 1: ChSetOption(chart, 0, i, 0, value); break;
    // The value 99 is a marker in the scripts and is stored as line style 7; other values pass
    // through unchanged.
    case 2: ChSetLineStyle(chart, 0, i, -1, value == 99 ? 7 : value); break;
    // Here 99 means the series' own number, so the command 3, 100, 99 gives series 1 marker 1,
    // series 2 marker 2 and so on up to 26.
    case 3: ChSetMarker(chart, 0, i, -1, value == 99 ? i : value); break;
    case 4: ChSetFlag(chart, 7, 0, 0, value); break;
    case 5: ChSetOption(chart, 1, i, 0, value); break;
    // Items 2, 0 and 1 follow the value, while item 3 is cleared in either case. The command 6, 2,
    // 1 therefore leaves subclass 2 with items 0, 1 and 2 at 1 and item 3 at 0.
    case 6: SetFlags(chart, 8, i, {{2, value}, {3, 0}, {0, value}, {1, value}}); break;
    case 8: ChSetOption(chart, 4, 0, 6, value); break;
    case 9: ChSetOption(chart, 4, 0, 7, value); break;
    case 10:
      // Pies show their legend as slice labels: the pie option is its opposite.
      if (ChFamily(chart) == CH_FAMILY_PIE)
        ChSetOption(chart, 0, 0, chart->type == CH_TYPE_SINGLE_PIE ? 5 : 4, value == 0 ? 1 : 0);
      else
        ChSetFlag(chart, 4, 0, 0, value);
      break;
    case 11:
      // Visits the odd slices 1, 3, 5 up to 15 and leaves even ones untouched. Value 1 clears the
      // flag on all eight, value 2 sets it on slice 1 alone, and value 3 sets it on all eight.
      // Clearing matters because flags from a style applied earlier would otherwise remain.
      for (int s = 1; s <= 15; s += 2)
        ChSetSliceFlag(chart, 0, i, s, 0, value == 3 || (value == 2 && s == 1) ? 1 : 0);
      break;
    case 12:
      // The value is a pair of bits: bit 0 goes to item 1 and bit 1 to item 0. Script value 1 thus
      // turns on item 1, value 2 turns on item 0 instead, and value 0 turns both off.
      ChSetFlag(chart, 7, i, 1, value & 1);
      ChSetFlag(chart, 7, i, 0, value & 2);
      break;
    case 13: ChSetOption(chart, 0, 0, 17, value); break;
    case 14: ChSetOption(chart, 9, 0, 2, value); break;
    case 16: ChSetFlag(chart, 9, 2, 0, value); break;
    case 17: ChSetFlag(chart, 9, 3, 0, value); break;
    case 20: ChSetFlag(chart, 0, 0, 31, value); break;
    // Brings a negative value into the range below 360. The script byte 211 arrives here as -45
    // and is stored as 315, a number that would not fit in a signed script byte.
    case 21: ChSetOption(chart, 0, 0, 8, value < 0 ? value + 360 : value); break;
    case 29: ChSetFlag(chart, 0, i, 0, value); break;  // series shown
    case 30: ChSetOption(chart, 0, i, 3, value); break;
    default: break;  // 7, 15, 18, 19 and 22 have no effect
  }
}

// Runs the single command at the given address and returns how many bytes it took, so that the
// caller can advance. The result 0 means stop: there is no command, a separator was reached, or
// fewer bytes remain than the command needs. In those cases the chart is not touched.
int ChGalleryCommand(ChartRecord* chart, const uint8_t* command, size_t available, ChGalleryData*) {
  if (command == nullptr || available == 0 || command[0] >= 0x80) return 0;
  const int opcode = command[0];
  const int length = CommandLength(command[0]);
  // The length check comes before any argument is read, so a command cut off at the end of the
  // buffer is dropped whole and not run in part.
  if (available < static_cast<size_t>(length)) return 0;
  if (opcode == 0) {
    ChSetType(chart, command[1]);
    return length;
  }
  if (opcode == 31) {
    // Class, subclass and item are taken as unsigned bytes; only the last byte is signed.
    ChSetFlag(chart, command[1], command[2], command[3], static_cast<int8_t>(command[4]));
    return length;
  }
  const int selector = command[1];
  // The cast makes bytes from 128 up negative: 211 becomes 211 - 256 = -45. The selector stays
  // unsigned.
  const int value = static_cast<int8_t>(command[2]);
  switch (opcode) {
    // These take the selector byte as a value.
    case 23:
      // Both argument bytes carry data here. The command 23, 7, 1 sets line style 7 and option
      // value 1 for item 1; opcode 24 does the same for item 0.
      ChSetLineStyle(chart, 8, 5, 1, selector);
      ChSetOption(chart, 8, 5, 1, value);
      return length;
    case 24:
      ChSetLineStyle(chart, 8, 5, 0, selector);
      ChSetOption(chart, 8, 5, 0, value);
      // Opcodes 25 to 28 use the selector byte alone. Their third byte is a filler, but it must be
      // present in the table because the command length is fixed at 3.
      return length;
    case 25: ChSetLineStyle(chart, 8, 6, 1, selector); return length;
    case 26: ChSetLineStyle(chart, 8, 6, 0, selector); return length;
    case 27: ChSetOption(chart, 0, 0, 16, selector); return length;
    case 28: ChSetOption(chart, 0, 0, 15, selector); return length;
    default: break;
  }
  // The selector byte is ignored for these opcodes and the index is 0; the table writes 0 in its
  // place.
  if (!Indexed(opcode)) {
    ChGalleryStyleOp(chart, opcode, value, 0);
    return length;
  }
  // An ordinary selector gives equal bounds, so the loop below runs once.
  int first = selector, last = selector;
  if (selector == 100) first = 1, last = 26;
  else if (selector == 101) first = 1, last = 4;
  else if (selector == 102) first = 1, last = 3;
  // Later commands overwrite earlier ones, and the scripts count on it: 29, 100, 0 first hides
  // series 1-26, then 29, 1, 1 to 29, 4, 1 show the first four again. Reordering those commands
  // would leave the series hidden.
  for (int i = first; i <= last; ++i) ChGalleryStyleOp(chart, opcode, value, i);
  return length;
}

// Runs the common script of the type button and then the chosen style script on the chart. The
// choice is noted in the dialog data first, even if there is no chart or the button has no part,
// because OK compares against it to decide whether anything is left to apply.
void ChGalleryApply(ChartRecord* chart, int typeButton, int styleButton, ChGalleryData* data) {
  if (data) {
    data->appliedType = typeButton;
    data->appliedStyle = styleButton;
  }
  if (chart == nullptr) return;
  const uint8_t* begin = kScripts;
  const uint8_t* end = kScripts + sizeof kScripts;
  const uint8_t* part = FindPart(typeButton, begin, end);
  // A type button without scripts leaves the chart as it is.
  if (part == nullptr) return;
  // The common script goes first because it sets the chart type for most buttons, and style
  // commands such as opcode 10 act according to that type. Buttons 16 and 17 have an empty common
  // script, and their style scripts begin with the type command instead.
  RunScript(chart, FindScript(part, end, 0), end, data);
  // Turns the button id into a script number from 1 to 6, since 0 is the common script. An id
  // outside the six style buttons applies the common script alone.
  const int which = styleButton - CH_GAL_FIRST_STYLE + 1;
  if (which >= 1 && which <= 6) RunScript(chart, FindScript(part, end, which), end, data);
}

// ---- The dialog ----------------------------------------------------------------------------

namespace {

// Fetches the ChGalleryData that ChGalleryDialog handed to DlgRun; the dialog procedure copes with
// a null result.
ChGalleryData* Data(HWND dialog) { return static_cast<ChGalleryData*>(DlgData(dialog)); }

void RepaintStyle(HWND dialog, int id) {
  // Invalidating only marks the button; it is drawn when the dialog procedure receives WM_DRAWITEM
  // for it.
  if (HWND b = GetDlgItem(dialog, id)) InvalidateRect(b, nullptr, TRUE);
}

// The upper end of the type buttons depends on the template: Graph New also offers the default
// button. The command range, the radio group and the preselection all use this bound and have to
// agree.
int LastTypeButton(const ChGalleryData* d) {
  return d->templ == CH_NEW_GALLERY_DIALOG ? CH_GAL_DEFAULT : CH_GAL_LAST_TYPE;
}

}  // namespace

// The style buttons show the pictures of a type; the first style is selected.
void ChGallerySetStyles(HWND dialog, ChGalleryData* d, int typeButton) {
  d->type = typeButton;
  for (int id = CH_GAL_FIRST_STYLE; id <= CH_GAL_LAST_STYLE; ++id) {
    char text[16];
    // The button's text carries the number of its picture, so changing the type comes down to
    // giving the six buttons new texts and redrawing them.
    wsprintf(text, "%d", ChGalleryStyleBitmap(typeButton, id));
    SetDlgItemText(dialog, id, text);
    RepaintStyle(dialog, id);
  }
  // The repaints requested in the loop are still pending at this point, so they will show the
  // selection set here. A style chosen for the previous type is not carried over.
  d->style = CH_GAL_FIRST_STYLE;
  d->focused = CH_GAL_FIRST_STYLE;
}

void ChGallerySelectStyle(HWND dialog, ChGalleryData* d, int styleButton) {
  // The previous style is kept because its button must be redrawn as well, to lose its selected
  // look.
  const int old = d->style;
  d->style = styleButton;
  RepaintStyle(dialog, old);
  RepaintStyle(dialog, styleButton);
}

void ChGalleryInit(HWND dialog, ChGalleryData* d) {
  // The snapshot holds the chart's state before any preview. Cancel restores from it, and OK turns
  // it into the undo entry, so it has to be taken before a script can run.
  if (!ChUndoSnapshot(d->chart, &d->snapshot, CH_GALLERY_DIALOG)) return;  // nothing preselected
  const int button = ChGalleryTypeButton(d->typeAtOpening);
  // A type with no button in this template leaves the dialog without a selection.
  if (button < CH_GAL_FIRST_TYPE || button > LastTypeButton(d)) return;
  // Tells the command handler to expect the posted selection below, which it treats differently
  // from a click.
  d->firstSelection = 1;
  d->style = d->focused = CH_GAL_FIRST_STYLE;
  // What is shown at opening counts as applied, so OK without a change runs no script.
  d->appliedType = button;
  d->appliedStyle = CH_GAL_FIRST_STYLE;
  // The message is posted, not sent, so it is handled after WM_INITDIALOG has returned. Returning
  // TRUE from that message lets Windows set the default focus, which would override a focus set
  // during initialization.
  PostMessage(dialog, WM_COMMAND, button, CH_GAL_FIRST_SELECT);
}

// OK: the snapshot taken at opening becomes the gallery's undo entry.
void ChGalleryEnd(HWND dialog, ChGalleryData* d, int result) {
  ChartRecord* chart = d->chart;
  if (result == 1) {
    ChartContext* context = chart ? chart->context : nullptr;
    // A chart not yet on a page (Graph New) has nothing to undo into.
    if (d->snapshot && context && context->undoRecording && chart->group) {
      // The undo entry is allocated from the context's heap, not kept in the dialog data, because
      // it has to outlive the dialog. If the allocation fails, the edit stands without an undo
      // entry and the snapshot is destroyed further down.
      auto* record =
          static_cast<ChUndoSnapshotType*>(MMHeapSBlkAlloc(context->heap, sizeof(ChUndoSnapshotType), 1));
      if (record) {
        record->snapshot = d->snapshot;
        record->type = static_cast<uint16_t>(d->typeAtOpening);
        // The undo entry owns the snapshot from here on. Clearing the pointer keeps the cleanup
        // below from destroying what the entry refers to.
        d->snapshot = nullptr;
        ChRecordUndo(chart, CH_UNDO_SNAPSHOT_TYPE, record, d->title);
      }
    }
  } else if (d->applied) {
    // Cancel gets here only if a script was run through Preview; otherwise the chart is unchanged.
    // The type is put back first and the snapshot second, so the saved attributes are what finally
    // stands. Type 0 is not set again.
    if (d->typeAtOpening != 0) ChSetType(chart, d->typeAtOpening);
    ChUndoRestore(chart, d->snapshot);  // destroys the snapshot
    // The pointer must be cleared, or the cleanup below would destroy the same database a second
    // time.
    d->snapshot = nullptr;
    ChFlagRebuild(chart);
  }
  // Catches a snapshot that nobody took over: OK without undo recording or without a page, a
  // failed allocation, or Cancel when nothing had been applied.
  if (d->snapshot) ChDbDestroy(d->snapshot);
  d->snapshot = nullptr;
  EndDialog(dialog, result);
}

// Handles the gallery's messages. Choosing a type or style changes just the dialog data; the chart
// itself is altered by Preview, by OK, or by Cancel when it takes a preview back.
BOOL ChGalleryDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  ChGalleryData* d = Data(dialog);
  // Windows sends some messages, such as WM_SETFONT, before WM_INITDIALOG, when no data may be
  // attached yet. FALSE leaves them to the default handling.
  if (d == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG: ChGalleryInit(dialog, d); return TRUE;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item == nullptr || item->CtlID < CH_GAL_FIRST_STYLE || item->CtlID > CH_GAL_LAST_STYLE) return FALSE;
      // The focused style is picked up from the draw state, so no separate focus notification is
      // needed.
      if (item->itemState & ODS_FOCUS) d->focused = static_cast<int>(item->CtlID);
      DlgBmpDraw(dialog, item, static_cast<int>(item->CtlID) == d->style);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = static_cast<int>(wParam);
      if (id >= CH_GAL_FIRST_TYPE && id <= LastTypeButton(d)) {
        // The lParam separates the message posted by ChGalleryInit from a click, whose lParam is
        // the button's window handle. This branch also moves the focus to the type button, and
        // clearing the flag makes it run once.
        if (d->firstSelection && lParam == CH_GAL_FIRST_SELECT) {
          d->firstSelection = 0;
          ChGallerySetStyles(dialog, d, id);
          CheckRadioButton(dialog, CH_GAL_FIRST_TYPE, LastTypeButton(d), id);
          SetFocus(GetDlgItem(dialog, id));
        } else if (id != d->type) {
          // Reached just when the type differs from the current one. Clicking the selected type
          // again therefore keeps the chosen style instead of falling back to the first.
          ChGallerySetStyles(dialog, d, id);
          CheckRadioButton(dialog, CH_GAL_FIRST_TYPE, LastTypeButton(d), id);
        }
        return TRUE;
      }
      if (id >= CH_GAL_FIRST_STYLE && id <= CH_GAL_LAST_STYLE) {
        ChGallerySelectStyle(dialog, d, id);
        return TRUE;
      }
      switch (id) {
        case CH_GAL_PREVIEW:
          // With no type selected there is nothing to apply, but the command still counts as
          // handled.
          if (d->type == 0) return TRUE;
          // Records that the chart has been altered, so that Cancel knows it must restore the
          // snapshot.
          d->applied = 1;
          ChGalleryApply(d->chart, d->type, d->style, d);
          ChRedrawAfterEdit(d->chart);
          return TRUE;
        case IDOK:
          // Runs the scripts only if the choice differs from what was last applied. After a
          // Preview of button 4 with the second style, OK finds the same pair and skips the second
          // run; picking the third style afterwards makes the pairs differ and runs it.
          if (d->type != 0 && (d->type != d->appliedType || d->style != d->appliedStyle)) {
            d->applied = 1;
            ChGalleryApply(d->chart, d->type, d->style, d);
          }
          ChGalleryEnd(dialog, d, 1);
          return TRUE;
        case IDCANCEL: ChGalleryEnd(dialog, d, 0); return TRUE;
        default: return FALSE;
      }
    }
    default: return FALSE;
  }
}

int ChGalleryDialog(ChartRecord* chart, uint16_t templ) {
  if (chart == nullptr) return 0;
  ChGalleryData d;
  d.chart = chart;
  // The type has to be saved before the dialog runs, because a preview overwrites chart->type and
  // Cancel needs the old value.
  d.typeAtOpening = chart->type;
  d.title = 8403;
  d.templ = templ;
  // The data lives on this function's stack, which works because DlgRun returns only after the
  // dialog has closed.
  const int result = DlgRun(templ, ChGalleryDlgProc, &d);
  // A dialog that could not be shown leaves its snapshot behind.
  if (d.snapshot) ChDbDestroy(d.snapshot);
  // Any result other than 1 counts as cancelled, including a failure to show the dialog.
  return result == 1 ? 1 : 0;
}

int ChNewGalleryDialog(ChartRecord* chart) { return ChGalleryDialog(chart, CH_NEW_GALLERY_DIALOG); }

// Creates a chart, lets the user choose its type and style, and returns it, or null if creation
// failed or the dialog was cancelled. The prepare callback is optional and is called only when no
// template chart was given; it runs before the dialog, so the snapshot taken there already
// includes its changes.
ChartRecord* ChNewChartGallery(ChartContext* context, ChartRecord* templ, void (*prepare)(ChartRecord*)) {
  ChartRecord* chart = ChCreateFromTemplate(context, templ);
  if (chart == nullptr) return nullptr;
  if (templ == nullptr && prepare) prepare(chart);
  if (!ChNewGalleryDialog(chart)) {
    // The database is unlocked on both ways out. On Cancel this has to come before the chart is
    // destroyed, since the database is reached through the chart.
    ChDbUnlock(chart->database);
    ChDestroyChart(chart);
    return nullptr;
  }
  ChResetImportViewer();  // a new chart starts the viewer on no file
  ChDbUnlock(chart->database);
  return chart;
}
