// The environment's shape library. Its content (blocks of learned prototypes) belongs to the
// prototype-matching classifier; until that classifier is in the module, the library is an
// empty record that the environment creates, clones and frees.
#pragma once

struct stt_al {
    int blocks = 0;
};

class VekError;
stt_al* vek_shapes_minimal_init(const VekError* error);
void vek_shapes_minimal_quit(const VekError* error, stt_al* shapes);
