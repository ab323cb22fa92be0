/*
 * Gathers the FFmpeg functions in use as pointers looked up at run time. Constructing the table
 * opens four libraries and then resolves each name in the library it is listed under; one failure
 * anywhere makes the whole table unusable. Callers test library() for null first, and from then on
 * reach the functions through api().
 */
#pragma once
// FFmpeg's libraries, opened at their first use: a start that decodes nothing loads none of
// them. Every call of ours into FFmpeg goes through this table.
#include "support/dl/shared_library.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
}

namespace tavro::ffmpeg {

// Members are initialised in the order they are declared, so the four libraries must stay above
// the pointers, whose initialisers search them.
struct Library {
    dl::SharedLibrary avutil{TAVRO_SONAME_AVUTIL};
    dl::SharedLibrary avcodec{TAVRO_SONAME_AVCODEC};
    dl::SharedLibrary avformat{TAVRO_SONAME_AVFORMAT};
    dl::SharedLibrary swresample{TAVRO_SONAME_SWRESAMPLE};

    // Each pointer takes its type from FFmpeg's own declaration, so calls through the table are
    // type-checked like direct ones. A new function needs a line here, under the library that
    // exports it.
    TAVRO_DL_SYMBOL(avutil, av_channel_layout_copy);
    TAVRO_DL_SYMBOL(avutil, av_channel_layout_default);
    TAVRO_DL_SYMBOL(avutil, av_channel_layout_uninit);
    TAVRO_DL_SYMBOL(avutil, av_frame_alloc);
    TAVRO_DL_SYMBOL(avutil, av_frame_free);
    TAVRO_DL_SYMBOL(avutil, av_frame_unref);
    TAVRO_DL_SYMBOL(avutil, av_free);
    TAVRO_DL_SYMBOL(avutil, av_freep);
    TAVRO_DL_SYMBOL(avutil, av_log_set_level);
    TAVRO_DL_SYMBOL(avutil, av_malloc);
    TAVRO_DL_SYMBOL(avutil, av_opt_set);
    TAVRO_DL_SYMBOL(avutil, av_opt_set_int);
    TAVRO_DL_SYMBOL(avutil, av_pix_fmt_desc_get);
    TAVRO_DL_SYMBOL(avutil, av_read_image_line2);
    TAVRO_DL_SYMBOL(avutil, av_rescale_q);
    TAVRO_DL_SYMBOL(avutil, av_rescale_rnd);

    TAVRO_DL_SYMBOL(avcodec, av_new_packet);
    TAVRO_DL_SYMBOL(avcodec, av_packet_alloc);
    TAVRO_DL_SYMBOL(avcodec, av_packet_free);
    TAVRO_DL_SYMBOL(avcodec, av_packet_unref);
    TAVRO_DL_SYMBOL(avcodec, avcodec_alloc_context3);
    TAVRO_DL_SYMBOL(avcodec, avcodec_descriptor_get);
    TAVRO_DL_SYMBOL(avcodec, avcodec_find_decoder);
    TAVRO_DL_SYMBOL(avcodec, avcodec_flush_buffers);
    TAVRO_DL_SYMBOL(avcodec, avcodec_free_context);
    TAVRO_DL_SYMBOL(avcodec, avcodec_open2);
    TAVRO_DL_SYMBOL(avcodec, avcodec_parameters_to_context);
    TAVRO_DL_SYMBOL(avcodec, avcodec_receive_frame);
    TAVRO_DL_SYMBOL(avcodec, avcodec_send_packet);

    TAVRO_DL_SYMBOL(avformat, av_find_best_stream);
    TAVRO_DL_SYMBOL(avformat, av_find_input_format);
    TAVRO_DL_SYMBOL(avformat, av_read_frame);
    TAVRO_DL_SYMBOL(avformat, av_seek_frame);
    TAVRO_DL_SYMBOL(avformat, avformat_alloc_context);
    TAVRO_DL_SYMBOL(avformat, avformat_close_input);
    TAVRO_DL_SYMBOL(avformat, avformat_find_stream_info);
    TAVRO_DL_SYMBOL(avformat, avformat_open_input);
    TAVRO_DL_SYMBOL(avformat, avformat_seek_file);
    TAVRO_DL_SYMBOL(avformat, avio_alloc_context);
    TAVRO_DL_SYMBOL(avformat, avio_context_free);
    TAVRO_DL_SYMBOL(avformat, avio_size);

    TAVRO_DL_SYMBOL(swresample, swr_alloc_set_opts2);
    TAVRO_DL_SYMBOL(swresample, swr_convert);
    TAVRO_DL_SYMBOL(swresample, swr_free);
    TAVRO_DL_SYMBOL(swresample, swr_get_delay);
    TAVRO_DL_SYMBOL(swresample, swr_get_out_samples);
    TAVRO_DL_SYMBOL(swresample, swr_init);

    // An empty text means success: a failed load and a failed lookup both leave a message in their
    // library.
    bool ok() const { return error().empty(); }
    std::string error() const {
        // Reports only the first library in trouble: if avcodec and swresample both failed, the
        // text names avcodec's problem.
        for (const dl::SharedLibrary* l : {&avutil, &avcodec, &avformat, &swresample})
            if (!l->ok()) return l->error();
        return {};
    }
};

// The table once its libraries loaded, or null (the reason printed once on standard error).
const Library* library();

// The table, where a caller already holds something FFmpeg made.
inline const Library& api() {
    // There is no null test here, so library() must have returned a table before this is called.
    return *library();
}

}  // namespace tavro::ffmpeg
