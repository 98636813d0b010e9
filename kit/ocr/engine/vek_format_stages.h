// The formatting stages the engine installs over its environment.
#pragma once

struct stt_infos;

int do_section_detection(stt_infos* env);
int xml_output_format(stt_infos* env, const char* path);
int xml_output_alts(stt_infos* env, const char* path);
