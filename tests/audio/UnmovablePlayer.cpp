// The test binary's player mode for a stream that asks the server never to move it,
// as some applications do (no command-line player offers that): plays silence until
// killed. The server and the client properties come from the environment, as for pacat.
#include <pulse/mainloop.h>
#include <pulse/stream.h>

#include <cstdio>
#include <string>
#include <vector>

namespace quillmere::testsupport {

int playUnmovable(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 1)
        return 2;
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), arguments[0].c_str());
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
        return 1;
    pa_stream* stream = nullptr;
    for (;;) {
        if (pa_mainloop_iterate(loop, 1, nullptr) < 0)
            return 1;
        const auto state = pa_context_get_state(context);
        if (!PA_CONTEXT_IS_GOOD(state)) {
            std::fprintf(stderr, "no connection\n");
            return 1;
        }
        if (state == PA_CONTEXT_READY && !stream) {
            const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 2};
            stream = pa_stream_new(context, (arguments[0] + " stream").c_str(), &spec, nullptr);
            pa_stream_set_write_callback(
                stream,
                [](pa_stream* playing, std::size_t bytes, void*) {
                    const std::vector<char> silence(bytes, 0);
                    pa_stream_write(playing, silence.data(), silence.size(), nullptr, 0, PA_SEEK_RELATIVE);
                },
                nullptr);
            pa_stream_connect_playback(stream, nullptr, nullptr, PA_STREAM_DONT_MOVE, nullptr, nullptr);
        }
    }
}

} // namespace quillmere::testsupport
