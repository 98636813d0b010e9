// The table of the classic engine's functions (VEK_functions) filled with this module's own.
#pragma once

struct VEK_functions;

// Stores every entry of the table; nothing without a table.
void vek_set_vek_functions(VEK_functions* table, void* unused);
