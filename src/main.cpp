#include "core/run.h"
#include "shell/wx/run_window.h"

int main(int argc, char** argv) { return core::run(argc, argv, shell::wx::run_window); }
