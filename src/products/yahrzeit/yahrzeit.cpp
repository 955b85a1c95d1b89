#include "products/yahrzeit/yahrzeit.h"

#include <memory>

#include "editor/editorlaunch.h"
#include "editor/objectkind.h"
#include "products/yahrzeit/yahrzeitprofile.h"
#include "products/yahrzeit/yahrzeittextkind.h"

namespace qf {

YAHRZEIT::YAHRZEIT(const QString& startKey, shell::STANDARDSHELLWINDOW* shell, QWidget* parent)
    : LayoutEditor(yahrzeitProfile(), startKey, shell, parent) {}

const ObjectKinds& YAHRZEIT::KINDS() const {
    static const ObjectKinds kinds = [] {
        ObjectKinds k;
        k.add(std::make_shared<YahrzeitTextKind>());
        return k;
    }();
    return kinds;
}

void registerYahrzeitEditor() {
    registerProductEditor(yahrzeitProfile(),
                          [](const ProductProfile&, const QString& key,
                             shell::STANDARDSHELLWINDOW& shell) -> EditorWindow* {
                              return new YAHRZEIT(key, &shell);
                          });
}

}  // namespace qf
