#ifndef PRIVATEMOUNTS_H
#define PRIVATEMOUNTS_H

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/mount.h>

// A mount namespace of the test's own, for a test that mounts or reads the
// mount table: a static object of this class in the test's source enters it
// before main. What the test and the programs it starts mount there, no
// other process sees; the kernel takes it down, and frees the loop devices
// that mount set up, when the test's last process ends, however it ends.
// Mounts that other processes make later are not seen here either.
class PrivateMounts
{
public:
    PrivateMounts() { s_error = enter(); }

    // 0 when this process runs in a namespace of its own, else the errno of
    // the step that failed (EPERM where the test may not mount).
    static int error() { return s_error; }

private:
    static int enter()
    {
        // Before main: unshare() refuses a process that runs threads.
        if (::unshare(CLONE_NEWNS) != 0)
            return errno;
        // A copy of a shared tree (as systemd mounts /) would still pass
        // mounts to and from the machine's.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return errno;
        leaveOtherRunsCardsBehind();
        return 0;
    }

    // A card image that another run mounted before this one began (one ended
    // before it could unmount, or one that mounts for the whole machine) came
    // along into the copy: it goes from this namespace only.
    static void leaveOtherRunsCardsBehind()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = tmp && *tmp ? tmp : "/tmp";
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        if (base == "/")
            return;
        std::FILE* table = std::fopen("/proc/self/mountinfo", "re");
        if (!table)
            return;
        std::vector<std::string> points;
        char line[4096];
        while (std::fgets(line, sizeof line, table)) {
            // id parent major:minor root point options [optional...] - type source options
            std::vector<std::string> fields;
            std::string field;
            for (const char* c = line; *c && *c != '\n'; ++c) {
                if (*c == ' ') {
                    fields.push_back(field);
                    field.clear();
                } else {
                    field += *c;
                }
            }
            fields.push_back(field);
            std::size_t dash = 6;
            while (dash < fields.size() && fields[dash] != "-")
                ++dash;
            if (dash + 2 >= fields.size() || fields[dash + 2].compare(0, 9, "/dev/loop") != 0)
                continue;
            const std::string point = unescaped(fields[4]);
            if (point.compare(0, base.size() + 1, base + "/") == 0)
                points.push_back(point);
        }
        std::fclose(table);
        // Later mounts first: one may lie on another.
        for (auto it = points.rbegin(); it != points.rend(); ++it)
            ::umount2(it->c_str(), MNT_DETACH);
    }

    // The table writes space, tab, newline and backslash as \ooo.
    static std::string unescaped(const std::string& text)
    {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 3 < text.size()) {
                out += char(std::strtol(text.substr(i + 1, 3).c_str(), nullptr, 8));
                i += 3;
            } else {
                out += text[i];
            }
        }
        return out;
    }

    static inline int s_error = -1;
};

#endif // PRIVATEMOUNTS_H
