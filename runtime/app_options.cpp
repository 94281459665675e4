/*
 * Turns the command line into an AppOptions in one pass from left to right. The first problem
 * fills `error` and ends the pass, with the fields set so far left as they are, so callers need to
 * look at `error` before using the rest.
 */
#include "runtime/app_options.hpp"

#include <cstdio>
#include <cstdlib>

namespace quillora {

const char* AppUsage() {
    return "usage: quillora [URL] [--open-url URL|-] [--control -] [--headless [--seconds S]]\n"
           "                [--mic-wav FILE] [--screen WxH] [--no-mic-permission]\n";
}

AppOptions ParseAppOptions(const std::vector<std::string>& args) {
    AppOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the option and moves i onto it, so the loop does not read it as
        // an option too: for --screen 800x600, i ends on 800x600. A leading dash is accepted, as -
        // is a value here.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                o.error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--control") {
            if (!value(v)) break;
            if (v != "-") {
                o.error = "--control takes - (standard input)";
                break;
            }
            o.control = true;
        } else if (a == "--open-url") {
            if (!value(v)) break;
            if (v == "-") {
                o.openUrlFromInput = true;
            } else {
                o.openUrl = v;
            }
        } else if (a == "--mic-wav") {
            if (!value(v)) break;
            o.micWav = v;
        } else if (a == "--screen") {
            if (!value(v)) break;
            int w = 0, h = 0;
            // 800x600 yields both numbers; 800 alone yields one and is turned down, as is 0x600.
            if (std::sscanf(v.c_str(), "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) {
                o.error = "--screen takes WxH";
                break;
            }
            o.screenWidth = w;
            o.screenHeight = h;
        } else if (a == "--no-mic-permission") {
            o.micPermission = false;
        } else if (a == "--seconds") {
            if (!value(v)) break;
            o.seconds = std::atof(v.c_str());
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (!a.empty() && a[0] != '-' && !o.openUrl) {
            o.openUrl = a;  // quillora URL: the link a browser hands over
        } else {
            o.error = "unknown option " + a;
            break;
        }
    }
    // Tested after the loop because the two options may come in either order.
    if (o.error.empty() && o.openUrlFromInput && o.control) {
        o.error = "--open-url - and --control - cannot share standard input";
    }
    return o;
}

}  // namespace quillora
