// Unit fields: lengths kept as whole internal page units and shown in the
// presentation's measuring unit (millimetres, centimetres, inches, points,
// picas), with as many decimals as the internal resolution carries; and the
// integer and real checks of dialog fields with the common range message.
#pragma once

#include <cstdint>

#include "win/windows.h"

inline constexpr int UNIT_MM = 0;
inline constexpr int UNIT_CM = 1;
inline constexpr int UNIT_INCH = 2;
inline constexpr int UNIT_POINT = 3;
inline constexpr int UNIT_PICA = 4;

inline constexpr uint16_t ERR_UNIT_PRECISION = 9381;  // "%s cannot have a precision greater than %s."
inline constexpr uint16_t ERR_FIELD_RANGE = 9941;     // "Value must be between %s and %s for control %s"
inline constexpr int UNIT_TEXT_SIZE = 32;             // field texts: at most 31 characters

// What the unit fields read of a presentation: its page scale (internal units per
// inch) and its measuring unit. The presentation code fills these at start-up;
// until then a presentation has 1000 units per inch and inches.
struct UnitPresHooks {
  double (*pageScale)(const void* pres);
  int (*unitIndex)(const void* pres);
};
void UnitSetPresHooks(const UnitPresHooks* hooks);

void UnitFactor(const void* pres, double* x);
int32_t UnitToInternal(const void* pres, double value);
void UnitFromInternal(const void* pres, int32_t value, double* out);
void UnitFixedToDouble(uint32_t value, double* out);
int UnitDecimals(double x);
void UnitFieldSetValue(const void* pres, HWND field, int32_t value);
int UnitFieldRead(const void* pres, HWND dialog, int id, int32_t minimum, int32_t maximum, int report);
int UnitFieldGet(HWND dialog, int id, char* buffer, int32_t* value, int32_t minimum, int32_t maximum, double x);
void UnitFieldCheck(HWND dialog, int id, double minimum, double maximum, int d);
int DlgCheckInt(HWND dialog, int id, int minimum, int maximum, int* value, const char* controlName);
int DlgCheckReal(HWND dialog, int id, double minimum, double maximum, double* value, const char* controlName,
                 int decimals);
