// Edit > Link Options: Update, Edit, Delete and Mode on the links of a
// presentation's pictures, for all of them or for the selected objects, and the
// link edit dialog.
#include "links/server/tlmcmd.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/cmd_seams.h"
#include "app/tavdlg.h"
#include "chart/model/chlink.h"
#include "graphics/oogs.h"
#include "links/server/chlinkdlg.h"
#include "links/tlmlink.h"
#include "pres/gpage.h"
#include "pres/metaobj.h"
#include "pres/objprop.h"
#include "pres/pres.h"

namespace {

// Runs the link commands from the menu down to single objects. MenuCommand sits in front of the
// earlier menu handler and passes its commands to CmdLinkApply or CmdLinkEdit. CmdLinkApply looks
// at the selection, asks through a choice dialog, and then works on the selected objects or leaves
// the rest to CmdLinkApplyAll. Pictures hold a TlmLink that is handled here, while charts are
// passed to the chart link code. The dialogs work on a structure on the caller's stack and answer
// 0 for OK.
constexpr uint16_t kEditDialog = 96, kModeDialog = 97, kUpdateDialog = 98, kDeleteDialog = 99;
constexpr int kAll = 33, kSelected = 43, kAutomatic = 63, kManual = 73;
constexpr int kApplication = 93, kTopic = 98, kItem = 103, kOpenSource = 83;
constexpr int kActionDelete = 1, kActionUpdate = 2, kActionMode = 3;

// The Mode, Update and Delete dialogs: which objects, and for Mode the setting.
struct ChoiceData {
  // Decides whether the Selected button can be chosen at all.
  int16_t selectedHasLinks;
  int16_t selected;   // out: 1 Selected, 0 All
  int16_t automatic;  // in/out, Mode only
  bool mode;
};

// The structure is written on OK alone, so after Cancel it still holds the caller's values.
BOOL ChoiceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  auto* d = static_cast<ChoiceData*>(DlgData(dialog));
  if (d == nullptr) return 0;
  switch (message) {
    case WM_INITDIALOG:
      // All is preset even when the selection has links; Selected takes a deliberate click.
      CheckRadioButton(dialog, kAll, kSelected, kAll);
      EnableWindow(GetDlgItem(dialog, kSelected), d->selectedHasLinks ? TRUE : FALSE);
      if (d->mode) CheckRadioButton(dialog, kAutomatic, kManual, d->automatic ? kAutomatic : kManual);
      return 1;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kAll:
        case kSelected: CheckRadioButton(dialog, kAll, kSelected, LOWORD(wParam)); return 1;
        case kAutomatic:
        case kManual: CheckRadioButton(dialog, kAutomatic, kManual, LOWORD(wParam)); return 1;
        case IDOK:
          d->selected = IsDlgButtonChecked(dialog, kSelected) ? 1 : 0;
          if (d->mode) d->automatic = IsDlgButtonChecked(dialog, kAutomatic) ? 1 : 0;
          EndDialog(dialog, 0);
          return 1;
        case IDCANCEL: EndDialog(dialog, 1); return 1;
        default: return 0;
      }
    default: return 0;
  }
}

// Results other than 0 all become 1, so callers have just OK and not OK to tell apart.
int RunChoice(uint16_t templateId, HWND owner, ChoiceData* d) {
  const int r = DlgRunOwned(templateId, ChoiceProc, d, owner);
  return r == 0 ? 0 : 1;
}

// The link edit dialog's data.
struct EditData {
  char application[256], topic[256], item[256];
  TlmLink* link;
  int16_t changed;
};

// Sets the flag when the text differs from the stored one and never clears it, so typing the old
// text back still counts as a change. stored must hold 256 bytes.
void TakeField(HWND dialog, int id, char* stored, int16_t* changed) {
  char text[256] = "";
  GetDlgItemText(dialog, id, text, sizeof text);
  if (std::strcmp(text, stored) != 0) {
    std::snprintf(stored, 256, "%s", text);
    *changed = 1;
  }
}

BOOL EditProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = static_cast<EditData*>(DlgData(dialog));
  if (d == nullptr) return 0;
  switch (message) {
    case WM_INITDIALOG:
      SetDlgItemText(dialog, kApplication, d->application);
      SetDlgItemText(dialog, kTopic, d->topic);
      SetDlgItemText(dialog, kItem, d->item);
      // Opening the source needs an existing link whose server supports OLE; a new link has none.
      EnableWindow(GetDlgItem(dialog, kOpenSource), d->link && TlmSupportsOLE(d->link, nullptr, 0) ? TRUE : FALSE);
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if ((id == kApplication || id == kTopic || id == kItem) && HIWORD(lParam) == EN_KILLFOCUS) {
        TakeField(dialog, id, id == kApplication ? d->application : id == kTopic ? d->topic : d->item, &d->changed);
        return 1;
      }
      if (id == kOpenSource && d->link) {
        // The dialog stays open, and the texts typed so far do not reach the link before OK.
        TlmActivateServer(d->link);
        return 1;
      }
      if (id == IDOK) {
        // The field that has the focus has not given its text yet.
        TakeField(dialog, kApplication, d->application, &d->changed);
        TakeField(dialog, kTopic, d->topic, &d->changed);
        TakeField(dialog, kItem, d->item, &d->changed);
        EndDialog(dialog, 0);
        return 1;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, 1);
        return 1;
      }
      return 0;
    }
    default: return 0;
  }
}

// The metafile test comes first, so MfGetLink is asked about metafiles alone.
bool IsLinkedPicture(const OogsObject* o) { return MfIsMetafile(o) && MfGetLink(o) != nullptr; }
bool HasChart(const OogsObject* o) { return ObjPropHas(o, PROP_CHART) != 0; }
// The property's value is the chart pointer itself, so callers check HasChart first.
ChartRecord* ChartOf(const OogsObject* o) { return reinterpret_cast<ChartRecord*>(ObjPropGet(o, PROP_CHART)); }

// Null outside page view or without a current page; callers treat that as an empty selection.
OogsContext* SelectionContext(PresInst* pres) {
  return pres->viewMode == PRES_VIEW_PAGE && pres->currentPage ? pres->currentPage->context : nullptr;
}

void EndPictureLink(OogsObject* o) {
  if (void* link = MfGetLink(o)) {
    TlmTerminateLink(static_cast<TlmLink*>(link));
    // The object must not keep a pointer to the link that was just ended.
    MfSetLink(o, nullptr);
  }
}

// Called for each object on a page. The tests are independent, so an object with both a linked
// picture and a chart loses both kinds of link.
int16_t EndLinksOfPage(uint32_t, GPage*, OogsObject* o, int16_t, int16_t) {
  if (IsLinkedPicture(o)) EndPictureLink(o);
  if (HasChart(o)) ChLinkApply(ChartOf(o), CH_LINK_TERMINATE, 0);
  return 0;
}

}  // namespace

// *link is both input and output: null starts with empty fields, and on return it may be a
// different link, so the caller must store it again.
int TlmEditLinkDialog(HWND owner, TlmLink** link) {
  EditData d{};
  d.link = *link;
  if (d.link) {
    TlmQueryString(d.link, 2, d.application, 256);
    TlmQueryString(d.link, 3, d.topic, 256);
    TlmQueryString(d.link, 4, d.item, 256);
  }
  const int result = DlgRunOwned(kEditDialog, EditProc, &d, owner) == 0 ? 0 : 1;
  // OK without a change keeps the link as it is, and so does a failure to format the three texts.
  if (result == 0 && d.changed) {
    char text[256];
    if (TlmFormatLinkString(d.application, d.topic, d.item, text, sizeof text) == 0)
      *link = TlmReplaceLink(*link, text, owner, 0, nullptr, nullptr);
  }
  // Runs after Cancel as well.
  TlmUpdateOwner(owner);
  return result;
}

// On entry *selected says whether the selection has links; on return it says whether Selected was
// chosen. Cancel makes it 0 and leaves *automatic as it was.
int TlmModeDialog(HWND owner, int16_t* selected, int16_t* automatic) {
  ChoiceData d{*selected, 0, *automatic, true};
  const int r = RunChoice(kModeDialog, owner, &d);
  *selected = d.selected;
  *automatic = d.automatic;
  return r;
}

int TlmUpdateDialog(HWND owner, int16_t* selected) {
  // With mode false the dialog code leaves the Automatic and Manual buttons alone.
  ChoiceData d{*selected, 0, 0, false};
  const int r = RunChoice(kUpdateDialog, owner, &d);
  *selected = d.selected;
  return r;
}

int TlmDeleteDialog(HWND owner, int16_t* selected) {
  ChoiceData d{*selected, 0, 0, false};
  const int r = RunChoice(kDeleteDialog, owner, &d);
  *selected = d.selected;
  return r;
}

int CmdLinkApply(PresInst* pres, int action) {
  HWND owner = pres->hwndPres;
  OogsContext* context = SelectionContext(pres);
  int16_t hasLinks = 0, automatic = 1;
  if (context) {
    for (OogsObject* o = OogsLastSelected(context); o; o = OogsStepSelected(o, 1)) {
      if (IsLinkedPicture(o)) {
        hasLinks = 1;
        // With several linked pictures selected, the one visited last decides which setting the
        // Mode dialog shows first.
        automatic = (TlmQueryStatus(static_cast<TlmLink*>(MfGetLink(o))) & TLM_AUTOMATIC) ? 1 : 0;
      } else if (HasChart(o)) {
        // A chart counts as having links without being asked, and it does not affect the preset
        // mode.
        hasLinks = 1;
      }
    }
  }
  if (!hasLinks) automatic = 1;
  int16_t selected = hasLinks;
  int r = 0;
  switch (action) {
    case kActionDelete: r = TlmDeleteDialog(owner, &selected); break;
    case kActionUpdate: r = TlmUpdateDialog(owner, &selected); break;
    default: r = TlmModeDialog(owner, &selected, &automatic); break;
  }
  // Cancel leaves before any link is touched.
  if (r != 0) return r;
  if (selected && context) {
    for (OogsObject* o = OogsLastSelected(context); o; o = OogsStepSelected(o, 1)) {
      if (HasChart(o)) {
        // The action number goes through unchanged, so the kAction values must agree with those
        // ChLinkApply takes.
        ChLinkApply(ChartOf(o), action, automatic);
        continue;
      }
      if (!IsLinkedPicture(o)) continue;
      auto* link = static_cast<TlmLink*>(MfGetLink(o));
      if (action == kActionDelete)
        EndPictureLink(o);
      else if (action == kActionUpdate)
        TlmQueueLinkUpdate(link);
      else
        TlmSetLinkAutomatic(link, automatic);
    }
  } else {
    // Also taken when there is no selection context. The call updates the owner itself, hence the
    // early return.
    CmdLinkApplyAll(pres, action, automatic);
    return 0;
  }
  TlmUpdateOwner(owner);
  return 0;
}

void CmdLinkApplyAll(PresInst* pres, int action, int automatic) {
  HWND owner = pres->hwndPres;
  if (action == kActionUpdate) {
    TlmRefreshOwner(owner, 1);
  } else if (action == kActionMode) {
    // Walks the links that belong to the window, starting from null; the links themselves stay, so
    // each can lead to the next.
    for (TlmLink* l = TlmNextLink(owner, nullptr); l; l = TlmNextLink(owner, l)) TlmSetLinkAutomatic(l, automatic);
  } else {
    // Deleting goes through the objects of pages and masters, not the window's links, because each
    // object's own link pointer has to be cleared too.
    for (GPageList* list : {pres->pages, pres->masters}) {
      const int n = GPageListCount(list);
      // The page lists count from 1.
      for (int i = 1; i <= n; ++i)
        if (GPage* page = GPageListNth(list, i)) GPageEnumObjects(0, page, EndLinksOfPage, 0, 0);
    }
  }
  TlmUpdateOwner(owner);
}

int CmdLinkUpdate(PresInst* pres) { return CmdLinkApply(pres, kActionUpdate); }
int CmdLinkDelete(PresInst* pres) { return CmdLinkApply(pres, kActionDelete); }
int CmdLinkMode(PresInst* pres) { return CmdLinkApply(pres, kActionMode); }

int CmdLinkEdit(PresInst* pres) {
  OogsContext* context = SelectionContext(pres);
  OogsObject* o = context ? OogsFirstSelected(context) : nullptr;
  // A chart that is not a metafile has its own edit command; a metafile is treated as a picture
  // even if it also has a chart.
  if (o != nullptr && !MfIsMetafile(o) && HasChart(o)) return ChLinkCommand(ChartOf(o), CH_LINK_CMD_EDIT, 0);
  // 1 means there was nothing to edit, the same answer as a cancelled dialog.
  if (o == nullptr || !MfIsMetafile(o)) return 1;
  HWND owner = pres->hwndPres;
  if (void* current = MfGetLink(o)) {
    auto* link = static_cast<TlmLink*>(current);
    const int r = TlmEditLinkDialog(owner, &link);
    // The dialog may have replaced the link, so the object takes whatever pointer came back.
    MfSetLink(o, link);
    if (link == nullptr) MfEditLink(pres, o, "");
    return r;
  }
  TlmLink* made = nullptr;
  const int r = TlmEditLinkDialog(owner, &made);
  if (made) {
    char text[256] = "";
    // The link made by the dialog serves just to get its text, which must be read before the link
    // is ended; MfEditLink then sets up the picture from that text.
    TlmQueryString(made, 1, text, sizeof text);
    TlmTerminateLink(made);
    MfEditLink(pres, o, text);
  }
  return r;
}

namespace {

// The menu handler that was installed before this one, or null.
int (*g_before)(PresInst*, HWND, UINT, WPARAM, LPARAM, LRESULT*) = nullptr;

// Returns 1 for a command dealt with here, even if its dialog was cancelled. Others go on to the
// earlier handler, or give 0 when there is none.
int MenuCommand(PresInst* pres, HWND window, UINT command, WPARAM w1, LPARAM w2, LRESULT* result) {
  if (pres) {
    OogsContext* context = SelectionContext(pres);
    OogsObject* front = context ? OogsFirstSelected(context) : nullptr;
    switch (command) {
      case 202: CmdLinkUpdate(pres); return 1;
      case 205: CmdLinkDelete(pres); return 1;
      case 206: CmdLinkMode(pres); return 1;
      case 204:
        // Without a picture or chart in front, the command is left to the earlier handler.
        if (front && (MfIsMetafile(front) || HasChart(front))) {
          CmdLinkEdit(pres);
          return 1;
        }
        break;
      default: break;
    }
  }
  return g_before ? g_before(pres, window, command, w1, w2, result) : 0;
}

}  // namespace

// The Edit menu offers Update, Mode and Delete while the presentation has links.
static int OwnsLink(PresInst* pres) { return pres && pres->hwndPres && EnumLinks(pres->hwndPres, nullptr) ? 1 : 0; }

void TlmJoinCommands() {
  // Starts from the hooks now in place, so those not set here are kept.
  CmdSeamHooks seams = CmdSeams();
  // On a second call the hook is already MenuCommand; saving it would make MenuCommand call itself
  // without end.
  if (seams.menuCommand != MenuCommand) g_before = seams.menuCommand;
  seams.menuCommand = MenuCommand;
  seams.ownsLink = OwnsLink;
  CmdSeamInstall(&seams);
}
