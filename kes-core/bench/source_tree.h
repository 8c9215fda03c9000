#pragma once
// Generated working trees for the tracker's benchmarks.

#include <filesystem>
#include <fstream>
#include <string>

namespace kes::bench {

// A source tree shaped like a mid-sized monorepo: packages, nested feature
// folders of 25 files, a mix of file kinds, and a few build outputs Git ignores.
inline void generate_source_tree(const std::filesystem::path& top, int files) {
    const char* kinds[] = {"index.ts", "component.tsx", "styles.css", "README.md", "handler.go", "model.py",
                           "utils.rs", "config.json", "app.test.ts", "schema.sql"};
    int written = 0;
    for (int package = 0; written < files; ++package) {
        for (int feature = 0; feature < 20 && written < files; ++feature) {
            std::filesystem::path folder = top / "packages" / ("package-" + std::to_string(package)) / "src" /
                                           ("feature_" + std::to_string(feature)) /
                                           (feature % 3 == 0 ? "internal" : "public");
            std::filesystem::create_directories(folder);
            for (int f = 0; f < 25 && written < files; ++f, ++written) {
                std::ofstream(folder / (std::to_string(f) + "_" + kinds[f % 10])) << "content " << written << '\n';
            }
        }
    }
    std::ofstream(top / ".gitignore") << "*.o\n";
    std::filesystem::create_directories(top / "build");
    for (int i = 0; i < 200; ++i) std::ofstream(top / "build" / ("out" + std::to_string(i) + ".o")) << i;
}

}  // namespace kes::bench
