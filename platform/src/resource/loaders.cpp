// FindResource, LoadResource, LockResource, FreeResource, SizeofResource,
// AccessResource and LoadString over the modules' resource blobs.
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "core/core.h"
#include "core/handles.h"
#include "kernel/dospath.h"
#include "resource/directory.h"
#include "resource/format.h"
#include "win/resource.h"

namespace {

using plat::HandleKind;
using plat::res::Directory;

// A found resource: which module and which entry of its blob.
struct FoundResource : plat::HandleObject {
  HMODULE module = 0;
  const uint8_t* blob = nullptr;
  size_t entry = 0;
  HGLOBAL loaded = 0;
};

// A loaded resource: a private copy of its bytes and the count of loads.
struct LoadedResource : plat::HandleObject {
  HRSRC source = 0;
  std::vector<uint8_t> bytes;
  int loads = 0;
};

// The loader's handles come from a range of their own, away from the values the
// memory part hands out, so a resource handle is never taken for a global block.
struct LoaderState {
  plat::HandleTable handles{0xE000, 0xEFFF};
  std::map<std::pair<HMODULE, size_t>, HRSRC> found;
};

LoaderState& State() {
  static LoaderState state;
  return state;
}

// The entry behind a found resource while its module still has the same blob.
const plat::res::Entry* EntryOf(HINSTANCE instance, HRSRC resource, FoundResource** foundOut = nullptr) {
  auto* found = State().handles.Get<FoundResource>(resource, HandleKind::Resource);
  if (!found) {
    if (resource)
      plat::ContractNote("resource: not a found resource handle " + std::to_string(resource));
    return nullptr;
  }
  if (instance && instance != found->module)
    return nullptr;
  const Directory* d = plat::res::ModuleDirectory(found->module);
  if (!d || d->Blob() != found->blob || found->entry >= d->Entries().size())
    return nullptr;
  if (foundOut)
    *foundOut = found;
  return &d->Entries()[found->entry];
}

}  // namespace

HRSRC FindResource(HINSTANCE instance, LPCSTR name, LPCSTR type) {
  const Directory* d = plat::res::ModuleDirectory(instance);
  if (!d)
    return 0;
  const plat::res::Entry* e = d->Find(type, name);
  if (!e)
    return 0;
  size_t index = static_cast<size_t>(e - d->Entries().data());
  LoaderState& s = State();
  auto key = std::make_pair(instance, index);
  auto it = s.found.find(key);
  if (it != s.found.end()) {
    auto* f = s.handles.Get<FoundResource>(it->second, HandleKind::Resource);
    if (f && f->blob == d->Blob())
      return it->second;
    // The module was freed and loaded again: its old handle is dead.
    if (f)
      s.handles.Remove(it->second);
    s.found.erase(it);
  }
  auto f = std::make_unique<FoundResource>();
  f->module = instance;
  f->blob = d->Blob();
  f->entry = index;
  HRSRC h = s.handles.Add(HandleKind::Resource, std::move(f));
  if (h)
    s.found[key] = h;
  return h;
}

HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource) {
  FoundResource* found = nullptr;
  const plat::res::Entry* e = EntryOf(instance, resource, &found);
  if (!e)
    return 0;
  LoaderState& s = State();
  if (auto* loaded = s.handles.Get<LoadedResource>(found->loaded, HandleKind::Global)) {
    ++loaded->loads;
    return found->loaded;
  }
  auto loaded = std::make_unique<LoadedResource>();
  loaded->source = resource;
  loaded->bytes.assign(e->data, e->data + e->size);
  loaded->loads = 1;
  found->loaded = s.handles.Add(HandleKind::Global, std::move(loaded));
  return found->loaded;
}

LPSTR LockResource(HGLOBAL handle) {
  auto* loaded = State().handles.Get<LoadedResource>(handle, HandleKind::Global);
  if (!loaded)
    return nullptr;
  // An empty resource still gives a valid pointer.
  if (loaded->bytes.empty())
    loaded->bytes.reserve(1);
  return reinterpret_cast<LPSTR>(loaded->bytes.data());
}

BOOL FreeResource(HGLOBAL handle) {
  LoaderState& s = State();
  auto* loaded = s.handles.Get<LoadedResource>(handle, HandleKind::Global);
  if (!loaded) {
    if (handle)
      plat::ContractNote("resource: FreeResource of a handle that is not a loaded resource");
    return TRUE;
  }
  if (--loaded->loads > 0)
    return FALSE;
  auto* found = s.handles.Get<FoundResource>(loaded->source, HandleKind::Resource);
  if (found && found->loaded == handle)
    found->loaded = 0;
  s.handles.Remove(handle);
  return FALSE;
}

DWORD SizeofResource(HINSTANCE instance, HRSRC resource) {
  const plat::res::Entry* e = EntryOf(instance, resource);
  return e ? e->size : 0;
}

HFILE AccessResource(HINSTANCE instance, HRSRC resource) {
  const plat::res::Entry* e = EntryOf(instance, resource);
  if (!e)
    return HFILE_ERROR;
  // The blob stays mapped while the module is loaded.
  return plat::dos::OpenMemoryFile(e->data, e->size);
}

int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
  if (!buffer || size <= 0)
    return 0;
  buffer[0] = '\0';
  if (id > 0xFFFF)
    return 0;
  const Directory* d = plat::res::ModuleDirectory(instance);
  const plat::res::Entry* e = d ? d->Find(plat::res::kTypeString, static_cast<uint16_t>(id / 16 + 1)) : nullptr;
  if (!e)
    return 0;
  // Walk the block's length-prefixed strings to entry id % 16, checking each length.
  size_t at = 0;
  for (UINT k = 0; k < id % 16; ++k) {
    if (at >= e->size)
      return 0;
    at += 1 + e->data[at];
  }
  if (at >= e->size)
    return 0;
  size_t length = e->data[at];
  if (length > e->size - at - 1)
    return 0;
  size_t n = length < static_cast<size_t>(size - 1) ? length : static_cast<size_t>(size - 1);
  std::memcpy(buffer, e->data + at + 1, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}
