import { registerToolCard } from "../../../assistant/cards/registry";
import { OrganizePlanCard } from "./OrganizePlanCard";

registerToolCard("organize_files", OrganizePlanCard);

export { OrganizePlanCard };
export { planCardHolds } from "./card_holds";
