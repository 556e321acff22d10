package com.velmora.tessara.kdmreplica;

import com.velmora.tessara.kdmreplica.DocumentShape.ClassShape;
import com.velmora.tessara.kdmreplica.DocumentShape.Group;
import com.velmora.tessara.kdmreplica.DocumentShape.Item;
import java.lang.reflect.Array;
import java.util.ArrayList;
import java.util.IdentityHashMap;
import java.util.List;

/**
 * The element content a class's documents need, checked on each instance by a commit, for a class
 * of a user's schema whose attributes cannot say it alone: a choice holds the values of one of its
 * alternatives (of none only when it may be absent), and an optional group or a chosen alternative
 * that holds some value holds every element it requires. What an attribute says itself (mandatory,
 * fewest and most values) its own checks check, not these again.
 */
final class ContentChecks {
    private final String className;
    private final Group content;
    /** Each item's layout position. */
    private final IdentityHashMap<Item, Integer> positions = new IdentityHashMap<>();
    /** The items whose fewest occurrences their attribute's own checks already enforce. */
    private final IdentityHashMap<Item, Boolean> covered = new IdentityHashMap<>();
    private final AttributeDef[] layout;
    /** Whether an item has no attribute in the model (the writer names it; nothing is checked here). */
    private boolean unbound;

    private ContentChecks(Model m, Group content) {
        this.className = m.classDef.name;
        this.content = content;
        this.layout = m.alignedTo;
    }

    /** The checks of a model's instances, or null when its class has none to make. */
    static ContentChecks of(Model m) {
        DocumentShape s = m.replica.documentShape();
        ClassShape cs = s == null ? null : s.classes.get(m.classDef.name);
        if (cs == null || cs.content == null) {
            return null;
        }
        ContentChecks c = new ContentChecks(m, cs.content);
        return c.prepare(m, cs.content) && !c.unbound ? c : null;
    }

    /** Notes the items' positions; whether anything is left to check. */
    private boolean prepare(Model m, Group g) {
        boolean needed = g.kind == Group.Kind.CHOICE && g.particles.size() > 1;
        for (Object p : g.particles) {
            if (p instanceof Group) {
                needed |= prepare(m, (Group) p);
                continue;
            }
            Item i = (Item) p;
            if (i.kind == Item.Kind.ID) {
                covered.put(i, true); // an identifier, no attribute
                continue;
            }
            int at = m.classDef.positionOf(i.attribute);
            if (at < 0) {
                unbound = true;
                continue;
            }
            AttributeDef a = layout[at];
            boolean enforced = i.minOccurs == 0 || a.mandatory && (!a.multi || i.list || a.facets.minItems >= i.minOccurs);
            positions.put(i, at);
            covered.put(i, enforced);
            needed |= !enforced;
        }
        return needed;
    }

    /** What keeps {@code x}'s content from being written as the schema says, as a sentence's end, or null. */
    String objection(Instance x) {
        return objection(x, content, null);
    }

    private String objection(Instance x, Object p, String since) {
        if (p instanceof Item) {
            Item i = (Item) p;
            int n = count(x, i);
            if (n >= i.minOccurs || covered.get(i)) {
                return null;
            }
            return "class '" + className + "' needs element " + name(i) + (i.minOccurs > 1 ? " at least " + i.minOccurs
                    + " times" : "") + (since == null ? "" : " where it holds element '" + since + "'") + ", but has "
                    + (n == 0 ? "none" : n);
        }
        Group g = (Group) p;
        String first = firstHeld(x, g);
        if (first == null && emptiable(g)) {
            return null;
        }
        return once(x, g, first != null ? first : since);
    }

    /** One occurrence of a group's content. */
    private String once(Instance x, Group g, String since) {
        if (g.kind != Group.Kind.CHOICE || g.particles.size() < 2) {
            for (Object p : g.particles) {
                String o = objection(x, p, since);
                if (o != null) {
                    return o;
                }
            }
            return null;
        }
        List<String> held = new ArrayList<>();
        Object chosen = null;
        boolean optional = false;
        for (Object p : g.particles) {
            String first = firstHeld(x, p);
            if (first != null) {
                held.add("'" + first + "'");
                chosen = p;
            }
            optional |= emptiable(p);
        }
        if (held.size() > 1 && g.maxOccurs == 1) {
            return "class '" + className + "' allows the elements of one alternative of the choice of " + names(g)
                    + ", but holds " + String.join(" and ", held);
        }
        if (held.isEmpty()) {
            return optional ? null : "class '" + className + "' needs one of the choice's elements " + names(g)
                    + ", but has none";
        }
        return objection(x, chosen, since);
    }

    /** How many elements an item's values make (a list in one element makes one). */
    private int count(Instance x, Item i) {
        if (i.kind == Item.Kind.ID) {
            return x.currentId() == null ? 0 : 1;
        }
        int p = positions.get(i);
        Object v = x.stored(p);
        return v == null ? 0 : i.list || !layout[p].multi ? 1 : Array.getLength(v);
    }

    /** The element name of the first item of a particle that holds a value, or null when none does. */
    private String firstHeld(Instance x, Object p) {
        if (p instanceof Item) {
            return count(x, (Item) p) > 0 ? ((Item) p).name.getLocalPart() : null;
        }
        for (Object q : ((Group) p).particles) {
            String first = firstHeld(x, q);
            if (first != null) {
                return first;
            }
        }
        return null;
    }

    /** Whether a particle may occur without any element. */
    private static boolean emptiable(Object p) {
        if (p instanceof Item) {
            return ((Item) p).minOccurs == 0;
        }
        Group g = (Group) p;
        if (g.minOccurs == 0) {
            return true;
        }
        boolean any = g.particles.isEmpty();
        boolean all = true;
        for (Object q : g.particles) {
            boolean e = emptiable(q);
            any |= e;
            all &= e;
        }
        return g.kind == Group.Kind.CHOICE ? any : all;
    }

    private static String name(Item i) {
        return "'" + i.name.getLocalPart() + "'" + (i.attribute.equals(i.name.getLocalPart()) ? ""
                : " (attribute '" + i.attribute + "')");
    }

    /** The names of a group's elements, each with its attribute where that is named otherwise. */
    private static String names(Group g) {
        List<String> all = new ArrayList<>();
        collect(g, all);
        return String.join(", ", all);
    }

    private static void collect(Group g, List<String> all) {
        for (Object p : g.particles) {
            if (p instanceof Item) {
                all.add(name((Item) p));
            } else {
                collect((Group) p, all);
            }
        }
    }
}
