#pragma once

#include <QString>
#include <QVariant>
#include <memory>

namespace qm {

// Turns a bound value into what a view shows and, where it allows it, back.
class ValueTransformer {
public:
    virtual ~ValueTransformer() = default;
    virtual bool allowsReverseTransformation() const = 0;
    virtual QVariant reverseTransformedValue(const QVariant& value) const = 0;
};

// The registry of named transformers (main thread only). Registering a name
// again replaces its transformer; none removes it.
void setValueTransformerForName(const QString& name, std::shared_ptr<ValueTransformer> transformer);
std::shared_ptr<ValueTransformer> valueTransformerForName(const QString& name);

} // namespace qm
