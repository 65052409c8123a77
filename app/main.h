#pragma once

#include <string>
#include <vector>

namespace vesk {

class ViewHost;

// The application's entry: the launcher's command-line arguments without the program name, and
// the view the application draws into.
void main(const std::vector<std::string>& arguments, ViewHost& view);

} // namespace vesk
