#include "startup.h"

namespace kes::desktop {

Result<std::filesystem::path> store_path_in(const std::optional<std::filesystem::path>& user_data_dir) {
    if (!user_data_dir || user_data_dir->empty()) {
        return fail("no per-user data folder");
    }
    return *user_data_dir / bundle_identifier / store_file_name;
}

std::shared_ptr<NativeState> load_native_state(Client client, const std::filesystem::path& store_path) {
    TrackingState tracking;
    tracking.store_path = store_path;
    if (auto loaded = tracking::Tracker::load(store_path)) {
        tracking.tracker = std::move(*loaded);
    } else {
        // Start with an empty tracker and never write the store this run, so the
        // file stays as it is for the user to repair or restore.
        tracking.storage_error = loaded.error();
    }
    return std::make_shared<NativeState>(std::move(client), std::move(tracking));
}

}  // namespace kes::desktop
