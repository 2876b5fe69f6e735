#pragma once

namespace setup {

// Allocates the launcher's console (80 x 2000, title "Drovix Kitsetter",
// 40 rows shown) and rebinds the runtime's standard streams to it.
void SetUpConsole();

}  // namespace setup
