// The Linux updater: the window system's entry runs theApp.InitInstance.

#include "ui/fw/FwApp.h"

int main(int argc, char** argv) { return FwRunApp(argc, argv); }
