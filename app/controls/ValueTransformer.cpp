/*
 * Keeps a process-wide table from name to transformer in a function-local static, so it exists
 * from first use. A null transformer deletes the entry, and a lookup of an unknown name returns
 * null.
 */
#include "app/controls/ValueTransformer.h"

#include <QHash>

namespace qm {
namespace {

QHash<QString, std::shared_ptr<ValueTransformer>>& registeredTransformers()
{
    static QHash<QString, std::shared_ptr<ValueTransformer>> transformers;
    return transformers;
}

} // namespace

void setValueTransformerForName(const QString& name, std::shared_ptr<ValueTransformer> transformer)
{
    if (!transformer) {
        registeredTransformers().remove(name);
        return;
    }
    registeredTransformers().insert(name, std::move(transformer));
}

std::shared_ptr<ValueTransformer> valueTransformerForName(const QString& name)
{
    return registeredTransformers().value(name);
}

} // namespace qm
