// fxrender render IN1 IN2 ...: each clip rendered as render renders one, in a plug-in loaded
// and instantiated afresh, into the output its name makes; a failed clip is reported and the
// others go on.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/fxrender/Commands.h"

namespace fxrender {

int RunBatch(const RenderOptions& options) {
    const std::size_t count = options.batch.size();
    std::vector<std::string> failed;
    for (std::size_t i = 0; i < count; ++i) {
        RenderOptions clip = options;
        clip.batch.clear();
        clip.input = options.batch[i];
        clip.output = OutputFor(options.output, clip.input);
        clip.clip = std::to_string(i + 1) + "/" + std::to_string(count);
        if (!options.sheet.empty())
            clip.sheet = OutputFor(options.sheet, clip.input);
        std::printf("fxrender: clip %s: %s -> %s\n", clip.clip.c_str(), clip.input.c_str(), clip.output.c_str());
        std::fflush(stdout);
        const int status = RunRender(clip);
        if (status == 130 || Interrupted())
            return FailInterrupted("; clip " + clip.clip + " not written");
        if (status != 0) {
            std::fprintf(stderr, "fxrender: clip %s (%s) failed; going on\n", clip.clip.c_str(), clip.input.c_str());
            failed.push_back(clip.input);
        }
    }
    std::printf("fxrender: batch: %zu of %zu clips rendered", count - failed.size(), count);
    for (std::size_t i = 0; i < failed.size(); ++i)
        std::printf("%s%s", i ? ", " : "; failed: ", failed[i].c_str());
    std::printf("\n");
    return failed.empty() ? 0 : 1;
}

}  // namespace fxrender
