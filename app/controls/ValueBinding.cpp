/*
 * Writes a control's value back to a model object through a dotted property path. The transformer
 * comes from the binding itself first, then from the named registry.
 */
#include "app/controls/ValueBinding.h"

#include <QStringList>

namespace qm {
namespace {

std::shared_ptr<ValueTransformer> bindingTransformer(const ValueBinding& binding)
{
    // A transformer given directly wins over a name.
    if (binding.valueTransformer) {
        return binding.valueTransformer;
    }
    if (binding.valueTransformerName.isEmpty()) {
        return nullptr;
    }
    return valueTransformerForName(binding.valueTransformerName);
}

} // namespace

bool pushBoundValue(const ValueBinding& binding, QVariant value)
{
    if (const auto transformer = bindingTransformer(binding);
        transformer && transformer->allowsReverseTransformation()) {
        value = transformer->reverseTransformedValue(value);
    }
    if (!binding.observedObject || binding.observedKeyPath.isEmpty()) {
        return false;
    }
    const QStringList keys = binding.observedKeyPath.split(QLatin1Char('.'));
    QObject* target = binding.observedObject;
    // Every key but the last must name a QObject* property. E.g. "profile.rule.name" reads
    // profile, then rule, and sets name on that object.
    for (qsizetype i = 0; i + 1 < keys.size(); ++i) {
        target = target->property(keys[i].toUtf8().constData()).value<QObject*>();
        if (!target) {
            return false;
        }
    }
    target->setProperty(keys.back().toUtf8().constData(), value);
    return true;
}

} // namespace qm
