// A child for the runner tests, driven by its first argument:
//   exit N              exit with status N
//   flood BYTES         write BYTES bytes to standard output and to standard
//                       error, interleaved, then exit 0
//   hang PIDFILE        start a grandchild, write both pids to PIDFILE, sleep
//   invalid-utf8        write ill-formed UTF-8 to both streams
//   args                print each further argument on a line of its own
//   stdin               report how many bytes standard input held
//   fds                 print each open descriptor above standard error, one
//                       per line

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0) std::exit(3);
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
    if (mode == "flood" && argc > 2) {
        const std::size_t total = std::strtoull(argv[2], nullptr, 10);
        std::string out_chunk(4096, 'o');
        std::string err_chunk(4096, 'e');
        for (std::size_t done = 0; done < total; done += 4096) {
            const std::size_t size = std::min<std::size_t>(4096, total - done);
            write_all(1, out_chunk.data(), size);
            write_all(2, err_chunk.data(), size);
        }
        return 0;
    }
    if (mode == "hang" && argc > 2) {
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            while (true) ::pause();
        }
        FILE* file = std::fopen(argv[2], "w");
        if (!file) return 4;
        std::fprintf(file, "%d %d\n", static_cast<int>(::getpid()), static_cast<int>(grandchild));
        std::fclose(file);
        write_all(1, "started\n", 8);
        while (true) ::pause();
    }
    if (mode == "invalid-utf8") {
        const char bytes[] = "ok \xff mid \xc3\x28 end \xe2\x82 tail \xf0\x9f\x98\x80\n";
        write_all(1, bytes, sizeof bytes - 1);
        write_all(2, bytes, sizeof bytes - 1);
        return 0;
    }
    if (mode == "args") {
        for (int i = 2; i < argc; ++i) {
            write_all(1, argv[i], std::strlen(argv[i]));
            write_all(1, "\n", 1);
        }
        return 0;
    }
    if (mode == "stdin") {
        char buffer[256];
        std::size_t total = 0;
        ssize_t got;
        while ((got = ::read(0, buffer, sizeof buffer)) > 0) total += static_cast<std::size_t>(got);
        std::printf("%zu\n", total);
        return 0;
    }
    if (mode == "fds") {
        DIR* listing = ::opendir("/proc/self/fd");
        if (!listing) return 5;
        while (const dirent* entry = ::readdir(listing)) {
            if (entry->d_name[0] == '.') continue;
            const int fd = std::atoi(entry->d_name);
            if (fd > 2 && fd != ::dirfd(listing)) std::printf("%d\n", fd);
        }
        ::closedir(listing);
        return 0;
    }
    return 2;
}
