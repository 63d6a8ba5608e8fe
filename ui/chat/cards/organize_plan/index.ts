import { registerToolCard } from "../registry";
import { OrganizePlanCard } from "./OrganizePlanCard";

registerToolCard("organize_files", OrganizePlanCard);

export { OrganizePlanCard };
