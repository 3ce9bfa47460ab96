// Preferences: the settings of section "Tavenor" of the private profile "VXW.INI",
// read once at start-up, served and changed by numeric id, written back at exit
// key by key where they changed. Also the per-presentation user-setup record and
// the prerelease options dialog.
#pragma once

#include <cstdint>

#include "win/types.h"

inline constexpr const char* PREF_FILE = "VXW.INI";
inline constexpr const char* PREF_SECTION = "Tavenor";
inline constexpr const char* PREF_SECTION_FONTS = "Font Mapping";
inline constexpr const char* PREF_SECTION_DICTS = "Dictionary Files";

// Preference ids.
enum PrefId : int {
  PREF_FILE_NAME = 2,
  PREF_TEMPLATE_NAME = 3,
  PREF_SAVE_MODE = 30,  // bits 0-1 of "Preference Flags"
  PREF_FLAG_31 = 31,
  PREF_FKEY_BAR = 32,
  PREF_FLAG_33 = 33,
  PREF_FILE_REPLACE = 34,
  PREF_ICONBAR_POS = 35,
  PREF_ICONBAR_X = 36,
  PREF_ICONBAR_Y = 37,
  PREF_ICONBAR_HEIGHT = 38,
  PREF_ICONBAR_WIDTH = 39,
  PREF_WORK_DIR = 40,
  PREF_TEMPLATE_DIR = 41,
  PREF_BACKUP_DIR = 42,
  PREF_TEMP_DIR = 43,
  PREF_COUNTRY = 44,
  PREF_STARTUP = 50,
  PREF_COLOR_LIBRARY = 51,
  PREF_ENTER_KEY = 52,
  PREF_DICTIONARY = 53,
  PREF_DATE_ORDER = 60,
  PREF_DATE_SEP = 61,
  PREF_TIME_24H = 62,
  PREF_AM = 63,
  PREF_PM = 64,
  PREF_TIME_STYLE = 65,
  PREF_TIME_SEP = 66,
  PREF_INTL_67 = 67,
  PREF_THOUSANDS_SEP = 68,
  PREF_DECIMAL_SEP = 69,
  PREF_ARG_SEP = 70,
  PREF_CURRENCY = 72,
  PREF_CURRENCY_PREFIX = 73,
  PREF_NEGATIVE_SIGN = 74,
  PREF_INTL_75 = 75,
  PREF_FILE_XLATE_CP = 76,  // bit 9 of "International Flags" through the bit accessors
  PREF_PAGE_BORDERS = 80,
  PREF_CURSOR_SIZE = 81,
  PREF_UNDO = 82,
  PREF_REPLICATE = 83,
  PREF_OUTPUT_COLORS = 84,
  PREF_COORDINATES = 85,
  PREF_UTIL_86 = 86,
  PREF_KEEP_TOOL = 87,
  PREF_CACHED_MASTERS = 88,
  PREF_OUTLINE_MASTER = 89,
};

inline constexpr uint8_t PREF_NO_SEPARATOR = 0xFF;  // PrefGetSeparator of an unknown id

// Storage sizes, terminator included.
inline constexpr int PREF_DIR_SIZE = 255;
inline constexpr int PREF_SHORT_SIZE = 15;  // AM, PM, currency symbol
inline constexpr int PREF_NAME_SIZE = 8;    // file and template names
inline constexpr int PREF_COUNTRY_SIZE = 32;
inline constexpr int PREF_MASTER_SIZE = 80;

// The stored settings, one variable per key.
struct PrefValues {
  uint8_t preferenceFlags;
  char workingDir[PREF_DIR_SIZE];
  char templateDir[PREF_DIR_SIZE];
  char backupDir[PREF_DIR_SIZE];
  char temporaryDir[PREF_DIR_SIZE];
  uint8_t startupFlags;
  uint16_t internationalFlags;
  char dateSeparator;
  char am[PREF_SHORT_SIZE];
  char pm[PREF_SHORT_SIZE];
  char timeSeparator;
  char thousandsSeparator;
  char decimalSeparator;
  char argumentSeparator;  // 0: none
  char currencySymbol[PREF_SHORT_SIZE];
  uint16_t utilitiesFlags;
  char fileName[PREF_NAME_SIZE];
  char templateName[PREF_NAME_SIZE];
  char countryName[PREF_COUNTRY_SIZE];
  uint8_t fileReplace;
  char outlineMaster[PREF_MASTER_SIZE];
  uint8_t iconBarPos;
  int16_t iconBarX, iconBarY, iconBarWidth, iconBarHeight;
  uint8_t useColorLibrary;
  uint8_t enterKeyInDataWindow;
  uint16_t cachedMasters;
  uint16_t fileTranslationCP;
  uint16_t currentDictionary;
};

// Defaults of keys that are missing, empty or not a number.
inline constexpr uint8_t PREF_DEFAULT_PREFERENCE_FLAGS = 0;
inline constexpr uint16_t PREF_DEFAULT_INTERNATIONAL_FLAGS = 27104;
inline constexpr uint16_t PREF_DEFAULT_UTILITIES_FLAGS = 22;
// 0 bottom ... 4 floating; 5-9 hidden, remembering the place 0-4 it shows at again.
inline constexpr uint8_t PREF_ICONBAR_POS_LAST = 9;

// Start-up: reads every key of section "Tavenor" (defaults for missing, empty or
// unreadable values). Exit: writes back each key whose text differs from the value
// read at start-up and from what the file holds. Both return 1.
int PrefRead();
int PrefWrite();

// Profile access on section "Tavenor" of "VXW.INI". PrefReadInt gives the default
// for a missing or empty key and for a value that does not start with a number.
int PrefReadInt(const char* key, int defaultValue);
int PrefReadString(const char* key, const char* defaultValue, char* buffer, int size);
// Writes only when the stored value (read up to 255 characters) differs. 1 when the
// stored value is now the text.
int PrefWriteString(const char* key, const char* text);
int PrefReadFontMapping(const char* faceName, char* buffer, int size);
int PrefReadDictionary(const char* key, char* buffer, int size);

int PrefGetInt(int id);
int PrefGetBits(int id);
int PrefGetBool(int id);
const char* PrefGetString(int id);
uint8_t PrefGetSeparator(int id);

int PrefSetInt(int id, int value);
int PrefSetBits(int id, int value);
int PrefSetBool(int id, int value);
int PrefSetString(int id, const char* text);
// The numeric conversions take their separator from id 69 each time, so setting it
// here changes theirs too.
int PrefSetSeparator(int id, char character);

// Read-only view of the settings (tests, the preference dialogs).
const PrefValues& PrefView();
// Back to the state before PrefRead (tests).
// The folder of the templates that come with the program (the default presentation,
// Looksheet sets, symbol library): what PrefRead takes for the Template Directory
// when the profile names none. Empty: the plain default ".".
void PrefSetShippedTemplates(const char* dosPath);
void PrefResetForTest();

// ---- User setup -------------------------------------------------------------

// Seven 16-bit words of a presentation, zero-filled from its heap slot 0.
struct UserSetupRec {
  int16_t pageBorders;    // 80: 0 margins, 1 printable area, 2 none
  int16_t cursorSize;     // 81: 0 big crosshair, 1 small
  int16_t undo;           // 82: 0 enabled, 1 disabled
  int16_t replicate;      // 83: 0 place on original, 1 offset
  int16_t outputColours;  // 84
  int16_t coordinates;    // 85
  int16_t keepTool;       // 87: 1 keep the tool active, 0 revert to the pointer
};

inline constexpr int PRERELEASE_DIALOG = 524;
inline constexpr int USER_SETUP_DIALOG = 64;
inline constexpr int PRERELEASE_FIRST_CONTROL = 7;
inline constexpr int PRERELEASE_WORDS = 50;  // controls 7-56, word = control id - 7

// Where the user setup reaches the presentation record, its drawing state and the
// frame. Each hook belongs to the part of the program that owns the target and is
// set by it at start-up; a null hook is skipped, so the setup works (on the record)
// before those parts exist.
struct UserSetupHooks {
  // The presentation record's user-setup field.
  UserSetupRec* (*getRecord)(void* pres);
  void (*setRecord)(void* pres, UserSetupRec* rec);
  // The 50 prerelease option words of the presentation record.
  int16_t* (*prereleaseWords)(void* pres);
  // The record holding the presentation's heap set (null: the presentation
  // record itself begins with it).
  void* (*heapRecord)(void* pres);
  // Units-and-grid record: border mode (1 margins, 2 printable area, 3 none),
  // coordinates switch, big-crosshair flag, replicate word.
  int (*borderMode)(void* pres);
  void (*setBorderMode)(void* pres, int mode);
  void (*setCoordinatesSwitch)(void* pres, int on);
  void (*setBigCrosshair)(void* pres, int on);
  void (*setReplicate)(void* pres, int word);
  // The presentation's coordinate readout byte, cleared when coordinates go off.
  void (*clearCoordinateReadout)(void* pres);
  // Control-line field 2 (the position readout).
  void (*clearControlLineField2)();
  // Master page images rebuilt after a border change.
  void (*rebuildMasterImages)(void* pres);
  // The current tool number and the view's crosshair attribute (29).
  int (*currentTool)(void* pres);
  void (*setCrosshairAttribute)(void* pres, int on);
  void (*undoEnable)(void* pres, int on);
  // The palette's display-output-colours mode.
  int (*outputColoursMode)(void* pres);
  void (*setOutputColoursMode)(void* pres, int on);
  int (*sorterShown)(void* pres);
  void (*sorterLayout)(void* pres);
  void (*invalidatePageView)(void* pres);
  // Dialog 64 on the record through the dialog framework; non-zero for OK.
  int (*runUserSetupDialog)(void* pres, UserSetupRec* rec);
  void (*updateFunctionKeyBar)();
  void (*layoutFrame)();
};
void UserSetupSetHooks(const UserSetupHooks* hooks);
// The hooks set so far: a part sets its own on a copy of them.
const UserSetupHooks& UserSetupCurrentHooks();

int UserSetupCreate(void* pres);
void UserSetupFree(void* pres);
void UserSetupApply(void* pres, int redraw);
int UserSetupDialog(void* pres);
// Whether the User Setup dialog can run for the presentation (its record and
// dialog exist).
int UserSetupHasDialog(void* pres);
// The big-crosshair flag of the last apply (cursor size 0).
int UserSetupBigCrosshair();

// Dialog 524 "Prerelease Options"; lParam of WM_INITDIALOG is the presentation.
BOOL PrereleaseDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam);
