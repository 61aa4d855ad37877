// The descriptor Kivmod writes its standard output to: its own copy of
// descriptor 1, made as the stream is set up (console_services.cpp), which
// the library cannot close or replace.
#pragma once

int StandardOutputDescriptor(void);
