// Opening web pages in the user's browser: only http:// and https://
// addresses, handed to the desktop's opener as one argument, never through a
// shell.
#pragma once

#include <string>

// 1 for an http:// or https:// address (scheme in any case) without control
// characters or spaces; 0 for anything else (file paths, other schemes).
int IsWebLink(const std::u16string& url);
// Starts xdg-open with the address and does not wait for it: 1 when started.
int OpenWebLink(const std::u16string& url);
// Opens an existing local file (a help document) with the desktop's opener,
// handed over as one argument: 1 when started.
int OpenLocalDocument(const std::string& path);
