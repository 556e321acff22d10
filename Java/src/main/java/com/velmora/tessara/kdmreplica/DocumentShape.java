package com.velmora.tessara.kdmreplica;

import java.util.List;
import java.util.Map;
import javax.xml.namespace.QName;

/**
 * How the classes of a replica appear in documents of a user's schema: the document elements,
 * each class's element content in the schema's order, its XML attributes, its simple content, and
 * the namespaces and prefixes the schema declares. Built from a data-oriented XSD by the schema
 * mapping; read by the document reader and writer. Immutable once built.
 */
final class DocumentShape {
    /** The schema's target namespace, "" for none. */
    final String targetNamespace;
    /** The prefixes the schema declares (prefix to namespace, in declaration order; "" the default one). */
    final Map<String, String> prefixes;
    /** Whether local elements and attributes are in the target namespace. */
    final boolean elementsQualified;
    final boolean attributesQualified;
    /** The global elements a document may start with, each with the class of its type. */
    final Map<QName, String> roots;
    /** Every mapped class's shape, by class name. */
    final Map<String, ClassShape> classes;

    /**
     * The schemas of other namespaces the schema imports (namespace to the schemaLocation it
     * names): their components are written back as theirs, imported again, not copied.
     */
    final Map<String, String> imports;
    /** The global elements of simple type, which classes' content refers to by name; no document starts with one. */
    final java.util.Set<QName> valueElements;

    DocumentShape(String targetNamespace, Map<String, String> prefixes, boolean elementsQualified,
            boolean attributesQualified, Map<QName, String> roots, Map<String, ClassShape> classes) {
        this(targetNamespace, prefixes, elementsQualified, attributesQualified, roots, classes, Map.of(),
                java.util.Set.of());
    }

    DocumentShape(String targetNamespace, Map<String, String> prefixes, boolean elementsQualified,
            boolean attributesQualified, Map<QName, String> roots, Map<String, ClassShape> classes,
            Map<String, String> imports, java.util.Set<QName> valueElements) {
        this.imports = imports;
        this.valueElements = valueElements;
        this.targetNamespace = targetNamespace;
        this.prefixes = prefixes;
        this.elementsQualified = elementsQualified;
        this.attributesQualified = attributesQualified;
        this.roots = roots;
        this.classes = classes;
    }

    /** One class as its elements look. */
    static final class ClassShape {
        final String className;
        /** Its XML attributes. */
        final List<Item> attributes;
        /** Its element content (a sequence, choice or all), or null when it has none. */
        final Group content;
        /** The value of its simple content, or null when it has none. */
        final Item text;

        /**
         * How the schema declares it: whether its complex type is anonymous (declared inside the
         * first element of it), the class its type extends (null: none), and what it declares
         * itself. {@link #attributes} and {@link #content} are what its documents hold, the
         * extended class's first: the content is the extended one's when it adds none, its own
         * when the extended one has none, else a sequence of the two.
         */
        final boolean anonymous;
        /** The name of its named complex type (which may hold characters a class name does not), or null. */
        final QName typeName;
        final String base;
        final List<Item> ownAttributes;
        final Group ownContent;
        /** For an own XML attribute that a named attribute group gives: that group's name (the outermost one). */
        final Map<QName, String> attributeGroups;

        ClassShape(String className, List<Item> attributes, Group content, Item text) {
            this(className, attributes, content, text, null, null, attributes, content, Map.of());
        }

        ClassShape(String className, List<Item> attributes, Group content, Item text, QName typeName, String base,
                List<Item> ownAttributes, Group ownContent, Map<QName, String> attributeGroups) {
            this.attributeGroups = attributeGroups;
            this.className = className;
            this.attributes = attributes;
            this.content = content;
            this.text = text;
            this.anonymous = typeName == null;
            this.typeName = typeName;
            this.base = base;
            this.ownAttributes = ownAttributes;
            this.ownContent = ownContent;
        }
    }

    /** A sequence, choice or all of particles, with how often it occurs. */
    static final class Group {
        enum Kind { SEQUENCE, CHOICE, ALL }

        final Kind kind;
        final int minOccurs;
        /** -1: unbounded. */
        final int maxOccurs;
        /** {@link Item}s and nested {@link Group}s, in the schema's order. */
        final List<Object> particles;
        /** The named {@code xs:group} it comes from (in the target namespace), or null; its occurrences are the reference's. */
        final String groupName;

        Group(Kind kind, int minOccurs, int maxOccurs, List<Object> particles) {
            this(kind, minOccurs, maxOccurs, particles, null);
        }

        Group(Kind kind, int minOccurs, int maxOccurs, List<Object> particles, String groupName) {
            this.kind = kind;
            this.minOccurs = minOccurs;
            this.maxOccurs = maxOccurs;
            this.particles = particles;
            this.groupName = groupName;
        }
    }

    /** One element or XML attribute of a class's documents, bound to what it fills. */
    static final class Item {
        enum Kind {
            /** A simple-typed element or XML attribute, or the simple content: an attribute's value(s). */
            VALUE,
            /** An element of complex type: an instance of {@link #childClass} (or of the class xsi:type names) held by a Relationship attribute. */
            CHILD,
            /** An {@code xs:IDREF} or {@code xs:IDREFS}: a Relationship to instances by their identifiers. */
            REFERENCE,
            /** An {@code xs:ID}: the instance's identifier, no attribute. */
            ID
        }

        final Kind kind;
        /** The name as it appears in documents (namespace "" when unqualified). */
        final QName name;
        /** The attribute of the class it fills, or null for {@link Kind#ID}. */
        final String attribute;
        final int minOccurs;
        /** -1: unbounded. */
        final int maxOccurs;
        /** Whether one element or attribute carries several values separated by spaces ({@code xs:list}, IDREFS). */
        final boolean list;
        /** For {@link Kind#CHILD}: the class of the element's declared type; otherwise null. */
        final String childClass;

        Item(Kind kind, QName name, String attribute, int minOccurs, int maxOccurs, boolean list, String childClass) {
            this.kind = kind;
            this.name = name;
            this.attribute = attribute;
            this.minOccurs = minOccurs;
            this.maxOccurs = maxOccurs;
            this.list = list;
            this.childClass = childClass;
        }
    }
}
