// The environment's shape library (blocks of learned prototypes). The stage table's alshinit and
// alshquit make and free it; the engine's own entries below make an empty library.
#pragma once

struct stt_al {
    int blocks = 0;
};

class VekError;
stt_al* vek_shapes_minimal_init(const VekError* error);
void vek_shapes_minimal_quit(const VekError* error, stt_al* shapes);
