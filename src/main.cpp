/*
 * Passes the command line and the shell's window entry point to app::run and returns its exit
 * code.
 */
#include "app/run.h"
#include "shell/wx/run_window.h"

int main(int argc, char** argv) { return app::run(argc, argv, shell::wx::window_main); }
