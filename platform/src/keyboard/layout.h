// Character tables of the US layout shared by the key messages
// (TranslateMessage) and the keyboard helpers (ToAscii, VkKeyScan).
#pragma once

namespace plat::keyboard {

// The control character Ctrl makes with a key (Ctrl+A is 1), 0 for none.
int CtrlChar(int vk);

// The ANSI letter a dead key's accent makes with a letter, or 0.
char Compose(char dead, char ch);

}  // namespace plat::keyboard
