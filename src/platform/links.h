#pragma once

namespace platform {

/// What an operation does when the path's last part is a symbolic link: go on
/// to what it points at, or fail (ELOOP) as if nothing usable stood there.
enum class AtLink { follow, refuse };

}  // namespace platform
