// Support for end-to-end tests of a GUI program on a private X display: a
// private Xvfb server (Xvfb.h), an Xlib connection that finds windows, reads
// pixels back from the server and injects real input through XTest
// (XClient.h, Image.h), and child processes started on that display
// (Process.h).
#pragma once

#include "Image.h"
#include "Process.h"
#include "WaitUntil.h"
#include "XClient.h"
#include "Xvfb.h"
