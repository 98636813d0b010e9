// The environment's shape dictionary: loaded, saved and reset through the caller's callbacks
// by the prototype-matching classifier.
#include "nn_file.h"
#include "vek_env.h"
#include "vek_export.h"
#include "vek_stages.h"

namespace {

int shape_call(stt_infos* env, int status, int code, const char* failure, const char* finish)
{
    if (status < 0)
        vek_fail(env, code, failure);
    else
        vek_info(env, finish);
    return status;
}

} // namespace

VEK_EXPORT int vekD_load_shapes(stt_infos* env, void* stream, cb_open_t open, cb_close_t close, cb_read_t read)
{
    if (!env)
        return -1;
    vek_info(env, "Start to load shape dictionary.");
    const auto& st = vek_stages();
    int status = st.alshload ? st.alshload(env->err(), open, close, read, env->shapes, stream) : -1;
    return shape_call(env, status, 1106, "Fail to load shape dictionary.", "Finish to load shape dictionary.");
}

VEK_EXPORT int vekD_save_shapes(stt_infos* env, void* stream, cb_open_t open, cb_close_t close,
                                int (*write)(void*, const void*, int), int (*rewind)(void*))
{
    if (!env)
        return -1;
    vek_info(env, "Start to save shape dictionary.");
    const auto& st = vek_stages();
    int status = st.alshsave ? st.alshsave(env->err(), open, close, write, rewind, env->shapes, stream) : -1;
    return shape_call(env, status, 1107, "Fail to save shape dictionary.", "Finish to save shape dictionary.");
}

VEK_EXPORT int vekD_new_shapes(stt_infos* env)
{
    if (!env)
        return -1;
    vek_info(env, "Start to initialize shapes.");
    const auto& st = vek_stages();
    int status = st.alshnew ? st.alshnew(env->err(), env->shapes) : -1;
    return shape_call(env, status, 1105, "Fail to initialize shapes.", "Finish to initialize shapes.");
}
