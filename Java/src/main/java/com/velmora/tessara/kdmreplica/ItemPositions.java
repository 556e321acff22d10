package com.velmora.tessara.kdmreplica;

import com.velmora.tessara.kdmreplica.DocumentShape.Item;
import java.util.IdentityHashMap;
import java.util.Map;

/**
 * Where each item of a {@link DocumentShape} stands in the layout of a model, found once per
 * model and item for the document reader and writer; and whether a class derives from another.
 */
final class ItemPositions {
    private final Map<Model, Map<Item, Integer>> positions = new IdentityHashMap<>();
    /** The positions of the model asked last (most items asked in a row are of one instance). */
    private Model lastModel;
    private Map<Item, Integer> lastPositions;

    /**
     * The layout position of the attribute {@code item} fills in {@code m}.
     *
     * @throws IllegalArgumentException when the class has no such attribute, naming both
     */
    int of(Model m, Item item) {
        Map<Item, Integer> of = m == lastModel ? lastPositions : positions.get(m);
        if (of == null) {
            of = new IdentityHashMap<>();
            positions.put(m, of);
        }
        lastModel = m;
        lastPositions = of;
        Integer p = of.get(item);
        if (p == null) {
            p = find(m, item);
            of.put(item, p);
        }
        return p;
    }

    /**
     * {@link #of} without remembering it, for a caller that keeps the position itself.
     *
     * @throws IllegalArgumentException when the class has no such attribute, naming both
     */
    static int find(Model m, Item item) {
        int p = m.classDef.positionOf(item.attribute);
        if (p < 0) {
            throw new IllegalArgumentException("class '" + m.classDef.name + "' has no attribute '" + item.attribute
                    + "' for '" + item.name.getLocalPart() + "'");
        }
        return p;
    }

    /** Whether the class {@code name} of {@code r} is {@code base} or derives from it. */
    static boolean derives(Replica r, String name, String base) {
        for (String c = name; c != null && !c.isEmpty(); ) {
            if (c.equals(base)) {
                return true;
            }
            Model m = r.models.byName.get(c);
            c = m == null ? null : m.classDef.superName;
        }
        return false;
    }
}
