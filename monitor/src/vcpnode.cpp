/*
 * Keeps a schema entry's values from construction onwards and supplies a default attribute hook
 * that ignores its input.
 */
#include "vcpnode.h"

VCPNode::VCPNode(QObject *parent, int code, int SHCode, const QString &category,
                 const QString &type, const QString &displayName)
    : QObject(parent), m_code(code), m_SHCode(SHCode), m_category(category), m_type(type),
      m_displayName(displayName)
{}

void VCPNode::readAttributes(const QXmlStreamAttributes &) {}
