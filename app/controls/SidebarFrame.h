#pragma once

class QLabel;
class QVBoxLayout;

namespace qm {

class ProfileListView;

// Fills the profile sidebar's view with its material and puts the header at
// the top of it: the profiles image, then the title. Sets the view's
// outlets (material, image "profilesImageView", title) and returns the
// material's layout, where the list and its buttons go below the header.
QVBoxLayout* buildSidebarFrame(ProfileListView& view, QLabel* title);

} // namespace qm
