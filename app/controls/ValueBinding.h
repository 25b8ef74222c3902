#pragma once

#include "app/controls/ValueTransformer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <memory>

namespace qm {

// A control's value bound to a property of a model object: the object, the
// key path (property names joined by "."), and the options' value transformer,
// given directly or by name. An empty key path or name counts as none.
struct ValueBinding {
    QPointer<QObject> observedObject;
    QString observedKeyPath;
    std::shared_ptr<ValueTransformer> valueTransformer;
    QString valueTransformerName;
};

// Pushes a value the control took to the bound object: through the reverse
// transformation when the binding's transformer allows one, then set at the
// key path. False when there is no object or key path, or a step of the path
// is not an object.
bool pushBoundValue(const ValueBinding& binding, QVariant value);

} // namespace qm
